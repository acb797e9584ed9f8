// The data pack format: lookup for the readers, index and writer for the tools.
#include "data/pack.h"

#include "data/reader.h"

#include "ground/text.h"

#include <algorithm>
#include <cstring>

namespace koral::file {

namespace {

// Reads and writes an archive made of a small header, a directory table and a data area in which
// each directory's files follow one another. LookUpPackFile finds a single path through a buffered
// window and leaves the stream at its data, while ReadPackIndex walks the whole pack and stops at
// the first inconsistency. Both take a directory's end from the start of the next one, so
// WritePack must emit the directories in the order of their data. Numbers are little-endian and
// names carry a length byte instead of a terminating zero.
bool ReadU8(FILE* f, uint32_t* v) {
    int c = fgetc(f);
    if (c == EOF) return false;
    *v = static_cast<uint32_t>(c);
    return true;
}

// Assembles the value low byte first: 05 01 00 00 gives 261. The top byte is widened to uint32_t
// before its shift, since shifting it as an int could reach the sign bit. A short read leaves *v
// unchanged.
bool ReadU32(FILE* f, uint32_t* v) {
    uint8_t b[4];
    if (fread(b, 1, 4, f) != 4) return false;
    *v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
}

// The entry's name has no terminating zero, so its length must travel with it. Names at or over
// the limit never match, and WritePack refuses to create them.
bool NameMatches(const char* entry, uint32_t entryLength, const char* want, size_t wantLength) {
    if (entryLength >= PACK_NAME_LIMIT) return false;
    return engine::NamesMatchN(entry, entryLength, want, wantLength);
}

} // namespace

namespace {

// A window of the pack for the lookup: entries of small files are parsed out
// of one 8192-byte read; the data of larger ones is skipped by seeking.
struct PackWindow {
    FILE* File;
    int64_t PackSize;
    // Start and Length give the part of the pack now held in Bytes. A Length of zero makes the
    // first request read from the file.
    int64_t Start = 0;
    int64_t Length = 0;
    uint8_t Bytes[READ_BUFFER_SIZE];

    // Points *p at count bytes from absolute offset pos; false when they are
    // not all inside the pack.
    bool At(int64_t pos, int64_t count, const uint8_t** p) {
        if (pos < 0 || pos + count > PackSize) return false;
        // A request that is not wholly inside the window reloads it from pos itself, so 5 bytes at
        // 8190 are not split across two reads. That works while count is at most READ_BUFFER_SIZE;
        // the longest entry needs 1 + 255 + 4 = 260.
        if (pos < Start || pos + count > Start + Length) {
            if (fseek(File, static_cast<long>(pos), SEEK_SET) != 0) return false;
            Start = pos;
            Length = static_cast<int64_t>(fread(Bytes, 1, sizeof(Bytes), File));
            if (count > Length) return false;
        }
        *p = Bytes + (pos - Start);
        return true;
    }

    // An entry: a length byte, the characters, a uint32. *name points into the
    // window and stays valid until the next call.
    bool Entry(int64_t pos, const char** name, uint32_t* length, uint32_t* value) {
        const uint8_t* b;
        if (!At(pos, 1, &b)) return false;
        *length = b[0];
        // The full size is known only after the length byte: a 5-character name needs 10 bytes.
        // This call may reload the window, so name is taken from the new b.
        if (!At(pos, 1 + *length + 4, &b)) return false;
        *name = reinterpret_cast<const char*>(b + 1);
        b += 1 + *length;
        *value = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
        return true;
    }
};

} // namespace

bool LookUpPackFile(FILE* pack, int64_t packSize, const char* path, int32_t* dataOffset,
                    int32_t* dataSize) {
    // Split at the last "/": directory part with its "/", then the file name.
    const char* slash = strrchr(path, '/');
    // "Data/Sprites/Title.gif" splits into 13 characters of directory and "Title.gif". Without a
    // slash the directory is the empty name.
    size_t dirLength = slash ? static_cast<size_t>(slash - path) + 1 : 0;
    const char* fileName = path + dirLength;
    size_t fileLength = strlen(fileName);
    if (dirLength >= PACK_NAME_LIMIT || fileLength >= PACK_NAME_LIMIT) return false;
    // Offsets and sizes are returned as int32_t, so a larger pack is refused.
    if (packSize < PACK_HEADER_SIZE || packSize > INT32_MAX) return false;

    PackWindow w;
    w.File = pack;
    w.PackSize = packSize;
    const uint8_t* b;
    if (!w.At(0, PACK_HEADER_SIZE, &b)) return false;
    uint32_t dataStart = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    uint32_t dirCount = b[4];
    if (dataStart > packSize) return false;

    // Directory table: find the directory, then where its file entries end.
    const char* name;
    uint32_t nameLength = 0, offset = 0;
    int64_t pos = PACK_HEADER_SIZE, dirStart = -1, dirEnd = -1;
    for (uint32_t d = 0; d < dirCount; ++d) {
        if (!w.Entry(pos, &name, &nameLength, &offset)) return false;
        pos += 1 + nameLength + 4;
        if (!NameMatches(name, nameLength, path, dirLength)) continue;
        dirStart = offset;
        // The last directory runs to the end of the pack. Any other ends where the next begins,
        // and reading that entry overwrites offset, so dirStart is saved first.
        if (d + 1 == dirCount) {
            dirEnd = packSize - dataStart;
        } else {
            if (!w.Entry(pos, &name, &nameLength, &offset)) return false;
            dirEnd = offset;
        }
        break;
    }
    if (dirStart < 0) return false;

    // The directory's file entries, one after another.
    int64_t end = std::min<int64_t>(dataStart + dirEnd, packSize);
    int64_t entry = dataStart + dirStart;
    uint32_t size = 0;
    // Each step advances by at least the 5 bytes of an entry with an empty name and no data, so
    // the loop ends even on zero sizes.
    while (entry < end) {
        if (!w.Entry(entry, &name, &nameLength, &size)) return false;
        int64_t data = entry + 1 + nameLength + 4;
        if (NameMatches(name, nameLength, fileName, fileLength)) {
            // Found, unless its data starts past the directory's end (an empty file
            // may end exactly there) or runs past the pack.
            if (data > end || (data == end && size != 0) || data + size > packSize) return false;
            *dataOffset = static_cast<int32_t>(data);
            *dataSize = static_cast<int32_t>(size);
            return fseek(pack, static_cast<long>(data), SEEK_SET) == 0;
        }
        entry = data + size;
    }
    return false;
}

// Decides by the last four characters whether WritePack stores a file's bytes as they are or
// inverted. Code that reads the data back has to make the same choice.
bool IsStoredPlain(const char* path) {
    size_t n = strlen(path);
    if (n < 4) return false;
    return engine::NamesMatch(path + n - 4, ".wav") || engine::NamesMatch(path + n - 4, ".ogg");
}

// Entries found before a failure stay in the list, so the result counts as complete only when this
// returns true.
bool ReadPackIndex(FILE* pack, std::vector<PackIndexEntry>* entries, std::string* error) {
    entries->clear();
    if (fseek(pack, 0, SEEK_END) != 0) {
        *error = "cannot measure the pack";
        return false;
    }
    int64_t packSize = ftell(pack);
    uint32_t dataStart = 0, dirCount = 0;
    if (fseek(pack, 0, SEEK_SET) != 0 || !ReadU32(pack, &dataStart) || !ReadU8(pack, &dirCount)) {
        *error = "truncated pack header";
        return false;
    }
    if (dataStart > packSize) {
        *error = "data offset beyond the end of the pack";
        return false;
    }
    struct Dir {
        std::string Name;
        int64_t Start;
    };
    std::vector<Dir> dirs;
    char name[256];
    for (uint32_t d = 0; d < dirCount; ++d) {
        uint32_t length = 0, offset = 0;
        // A length byte is at most 255, so the name fits the buffer even before the limit is
        // checked.
        if (!ReadU8(pack, &length) || fread(name, 1, length, pack) != length ||
            !ReadU32(pack, &offset)) {
            *error = "truncated directory table";
            return false;
        }
        if (length >= PACK_NAME_LIMIT) {
            *error = "directory name of 80 characters or more";
            return false;
        }
        dirs.push_back({std::string(name, length), dataStart + static_cast<int64_t>(offset)});
    }
    for (size_t d = 0; d < dirs.size(); ++d) {
        int64_t end = d + 1 < dirs.size() ? dirs[d + 1].Start : packSize;
        // Offsets must not decrease from one directory to the next; equal ones mean an empty
        // directory.
        if (dirs[d].Start > packSize || end > packSize || end < dirs[d].Start) {
            *error = "directory offsets beyond the end of the pack";
            return false;
        }
        int64_t entry = dirs[d].Start;
        while (entry < end) {
            uint32_t length = 0, size = 0;
            if (fseek(pack, static_cast<long>(entry), SEEK_SET) != 0 || !ReadU8(pack, &length) ||
                fread(name, 1, length, pack) != length || !ReadU32(pack, &size)) {
                *error = "truncated file entry";
                return false;
            }
            if (length >= PACK_NAME_LIMIT) {
                *error = "file name of 80 characters or more";
                return false;
            }
            int64_t data = entry + 1 + length + 4;
            if (data + size > end) {
                *error = "file data runs past its directory";
                return false;
            }
            entries->push_back({dirs[d].Name + std::string(name, length), data, size});
            entry = data + size;
        }
    }
    return true;
}

namespace {

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutName(std::vector<uint8_t>* out, const std::string& s) {
    out->push_back(static_cast<uint8_t>(s.size()));
    out->insert(out->end(), s.begin(), s.end());
}

} // namespace

bool WritePack(std::vector<PackSource> files, const char* outPath, std::string* error) {
    // Without a slash rfind returns npos, and npos + 1 wraps to 0: the directory is empty and the
    // name is the whole path.
    auto dirOf = [](const std::string& p) { return p.substr(0, p.rfind('/') + 1); };
    auto nameOf = [](const std::string& p) { return p.substr(p.rfind('/') + 1); };
    // Sorting by whole path would put "a/b/x" between "a/a" and "a/c" and split directory "a/".
    // Comparing the directory first keeps its files together, which the check against
    // dirNames.back() relies on.
    std::sort(files.begin(), files.end(), [&](const PackSource& a, const PackSource& b) {
        std::string da = dirOf(a.Path), db = dirOf(b.Path);
        return da != db ? da < db : nameOf(a.Path) < nameOf(b.Path);
    });

    // Directory table first (its size fixes DataOffset), then the data area.
    std::vector<std::string> dirNames;
    std::vector<uint32_t> dirOffsets;
    std::vector<uint8_t> data;
    for (const PackSource& f : files) {
        std::string dir = dirOf(f.Path), name = nameOf(f.Path);
        if (dir.size() >= PACK_NAME_LIMIT || name.size() >= PACK_NAME_LIMIT) {
            *error = "name of 80 characters or more: " + f.Path;
            return false;
        }
        if (dirNames.empty() || dirNames.back() != dir) {
            dirNames.push_back(dir);
            dirOffsets.push_back(static_cast<uint32_t>(data.size()));
        }
        if (f.Data.size() > INT32_MAX) {
            *error = "file too large: " + f.Path;
            return false;
        }
        PutName(&data, name);
        PutU32(&data, static_cast<uint32_t>(f.Data.size()));
        bool plain = IsStoredPlain(f.Path.c_str());
        for (uint8_t b : f.Data) data.push_back(plain ? b : static_cast<uint8_t>(~b));
    }
    if (dirNames.size() > 255) {
        *error = "more than 255 folders";
        return false;
    }
    std::vector<uint8_t> header;
    // Holds the place of the data offset, which is known only once the table is complete. One
    // directory "Data/" gives 5 + 1 + 5 + 4 = 15.
    PutU32(&header, 0);
    header.push_back(static_cast<uint8_t>(dirNames.size()));
    for (size_t d = 0; d < dirNames.size(); ++d) {
        PutName(&header, dirNames[d]);
        PutU32(&header, dirOffsets[d]);
    }
    // Also rejects any pack whose directory offsets were too big for the uint32_t cast above.
    if (header.size() + data.size() > INT32_MAX) {
        *error = "pack larger than 2 GB";
        return false;
    }
    uint32_t dataStart = static_cast<uint32_t>(header.size());
    for (int i = 0; i < 4; ++i) header[i] = static_cast<uint8_t>(dataStart >> (8 * i));

    FILE* out = fopen(outPath, "wb");
    if (!out) {
        *error = std::string("cannot write ") + outPath;
        return false;
    }
    bool ok = fwrite(header.data(), 1, header.size(), out) == header.size() &&
              (data.empty() || fwrite(data.data(), 1, data.size(), out) == data.size());
    // Closing comes first in the expression so that it happens even after a failed write, and its
    // result counts because buffered bytes may be written only then.
    ok = (fclose(out) == 0) && ok;
    if (!ok) *error = std::string("write failed: ") + outPath;
    return ok;
}

} // namespace koral::file
