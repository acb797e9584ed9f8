// game.txt -> Data/Game/GameConfig.bin
#include "forge/game.h"
#include "forge/forge.h"

namespace koral::forge {

namespace {

// File order of the four stage lists.
const char* const ListNames[4] = {"presentation", "regular", "special", "bonus"};

} // namespace

// Handles one key per line and goes on after a bad line, so a single run reports as many errors as
// possible; the result is false if any line or limit failed. Entries are appended to the lists
// already in game, so callers should pass a fresh one. A repeated title, subtitle or description
// replaces the earlier one.
bool ReadGame(const fs::path& source, Game* game, Diagnostics* diag) {
    SourceFile src;
    if (!ReadSource(source, &src, diag)) return false;
    bool ok = true;
    for (const SourceLine& line : src.Lines) {
        const auto& t = line.Tokens;
        // The first token always exists, because ReadSource drops lines without tokens.
        const std::string& k = t[0];
        // Checks the token count, key included, and reports the expected form itself. Callers must
        // not touch the later tokens when it returns false.
        auto need = [&](size_t n, const char* form) {
            if (t.size() == n) return true;
            diag->Error(src.Where(line), std::string("expected '") + form + "'");
            ok = false;
            return false;
        };
        int64_t v;
        if (k == "title") {
            if (need(2, "title TEXT")) game->Title = t[1];
        } else if (k == "subtitle") {
            if (need(2, "subtitle TEXT")) game->Subtitle = t[1];
        } else if (k == "description") {
            if (need(2, "description TEXT")) game->Description = t[1];
        } else if (k == "script") {
            if (need(2, "script PATH")) game->Scripts.push_back(t[1]);
        } else if (k == "variable") {
            if (need(3, "variable NAME VALUE")) {
                if (!ParseInt(t[2], &v)) {
                    diag->Error(src.Where(line), "variable value is not a number");
                    ok = false;
                } else {
                    game->Variables.push_back({t[1], static_cast<int32_t>(v)});
                }
            }
        } else if (k == "sfx") {
            if (need(2, "sfx PATH")) game->Sfx.push_back(t[1]);
        } else if (k == "player") {
            if (need(4, "player ANIMATION SCRIPT NAME"))
                game->Players.push_back({t[1], t[2], t[3]});
        } else if (k == "stage") {
            if (!need(6, "stage LIST FOLDER ACT NAME HIGHLIGHT")) continue;
            int list = -1;
            for (int i = 0; i < 4; ++i)
                if (t[1] == ListNames[i]) list = i;
            // The list stays -1 when no name matched, and the test comes before it is used as an
            // array index.
            if (list < 0 || !ParseInt(t[5], &v)) {
                diag->Error(src.Where(line), "list must be presentation, regular, special or bonus "
                                             "and the highlight a number");
                ok = false;
                continue;
            }
            game->Lists[list].push_back({t[2], t[3], t[4], v != 0});
        } else if (k == "collectible") {
            if (!need(6, "collectible TYPE LEFT TOP RIGHT BOTTOM")) continue;
            int64_t box[4];
            bool numbers = true;
            // Keeping numbers as the last operand makes every coordinate get parsed while an
            // earlier failure still sticks.
            for (int i = 0; i < 4; ++i)
                numbers = ParseInt(t[2 + i], &box[i]) && box[i] >= -256 && box[i] <= 256 && numbers;
            // The numbers test must come first, since a coordinate that failed to parse holds no
            // value. Equal edges are accepted; only a reversed box is refused.
            if (!numbers || box[0] > box[2] || box[1] > box[3]) {
                diag->Error(src.Where(line), "the box is LEFT TOP RIGHT BOTTOM, -256 to 256");
                ok = false;
                continue;
            }
            game->Collectibles.push_back(
                {t[1], int(box[0]), int(box[1]), int(box[2]), int(box[3])});
        } else {
            diag->Error(src.Where(line), "unknown key '" + k + "'");
            ok = false;
        }
    }
    // EncodeGameConfig writes each of these counts as one byte, so a list of 256 would be written
    // as 0 and shift everything after it. Collectibles need no limit here because they are not
    // written to the file.
    auto limit = [&](size_t n, size_t max, const char* what) {
        if (n <= max) return;
        diag->Error(src.Name, std::string("too many ") + what);
        ok = false;
    };
    limit(game->Scripts.size(), 255, "global scripts");
    limit(game->Variables.size(), 255, "variables");
    limit(game->Sfx.size(), 255, "sound effects");
    limit(game->Players.size(), 255, "players");
    for (const auto& list : game->Lists) limit(list.size(), 255, "stages in a list");
    return ok;
}

// Writes the fields in a fixed order with no tags or offsets, so the order is the format: any
// change here must be matched by the reader. Every list is a count byte followed by its entries.
std::vector<uint8_t> EncodeGameConfig(const Game& game) {
    Bytes b;
    b.Text(game.Title);
    b.Text(game.Subtitle);
    b.Text(game.Description);
    b.U8(static_cast<int>(game.Scripts.size()));
    for (const auto& s : game.Scripts) b.Text(s);
    b.U8(static_cast<int>(game.Variables.size()));
    for (const auto& v : game.Variables) {
        b.Text(v.Name);
        // Four bytes, high byte first: 1 becomes 00 00 00 01 and -1 becomes FF FF FF FF.
        b.U32BE(static_cast<uint32_t>(v.Value));
    }
    b.U8(static_cast<int>(game.Sfx.size()));
    for (const auto& s : game.Sfx) b.Text(s);
    b.U8(static_cast<int>(game.Players.size()));
    for (const auto& p : game.Players) {
        b.Text(p.Animation);
        b.Text(p.Script);
        b.Text(p.Name);
    }
    // The number of lists is not written; there are always four, and an empty one still takes its
    // zero count byte.
    for (const auto& list : game.Lists) {
        b.U8(static_cast<int>(list.size()));
        for (const auto& s : list) {
            b.Text(s.Folder);
            b.Text(s.Act);
            b.Text(s.Name);
            b.U8(s.Highlight ? 1 : 0);
        }
    }
    return b.Data;
}

bool BuildGameConfig(const fs::path& source, const fs::path& out, Diagnostics* diag) {
    Game game;
    // Nothing is written after an error, so an earlier output file stays as it was.
    if (!ReadGame(source, &game, diag)) return false;
    return WriteFile(out, EncodeGameConfig(game), diag);
}

} // namespace koral::forge
