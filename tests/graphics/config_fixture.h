/*
 * Builds the bytes of a configuration file in reading order: three texts, then scripts, variables,
 * sound effects, players and stage lists. A one-byte count precedes each group or list, and
 * PutString puts a length byte before each text, so a count that disagrees with its entries shifts
 * everything after it.
 */
#pragma once
// A game configuration file built in memory (sections 1 to 8).

#include <cstdint>
#include <string>
#include <vector>

namespace koral::test {

struct ConfigPlayer {
    std::string Animation, Script, Name;
};
struct ConfigStage {
    std::string Folder, Act, Name;
    uint8_t Highlight;
};

// The length is a single byte, so s may hold at most 255 characters; at 256 the byte would be 0
// with 256 characters still following.
inline void PutString(std::vector<uint8_t>& b, const std::string& s) {
    b.push_back(static_cast<uint8_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}

inline std::vector<uint8_t> MakeGameConfig(const std::vector<ConfigPlayer>& players,
                                           const std::vector<std::vector<ConfigStage>>& lists) {
    std::vector<uint8_t> b;
    PutString(b, "Test Game");
    PutString(b, "second");
    PutString(b, "A game for tests");
    b.push_back(2); // global scripts
    PutString(b, "Global/One.txt");
    PutString(b, "Global/Two.txt");
    b.push_back(1); // global variables
    PutString(b, "Lives");
    b.insert(b.end(), {0, 0, 0, 3});
    b.push_back(1); // sound effects
    PutString(b, "Global/Jump.wav");
    b.push_back(static_cast<uint8_t>(players.size()));
    for (const ConfigPlayer& p : players) {
        PutString(b, p.Animation);
        PutString(b, p.Script);
        PutString(b, p.Name);
    }
    // Four lists are written whatever the caller passes: a missing one becomes a zero count, and
    // any past the fourth are dropped.
    for (size_t l = 0; l < 4; ++l) {
        const std::vector<ConfigStage> none;
        const std::vector<ConfigStage>& list = l < lists.size() ? lists[l] : none;
        b.push_back(static_cast<uint8_t>(list.size()));
        for (const ConfigStage& s : list) {
            PutString(b, s.Folder);
            PutString(b, s.Act);
            PutString(b, s.Name);
            b.push_back(s.Highlight);
        }
    }
    return b;
}

} // namespace koral::test
