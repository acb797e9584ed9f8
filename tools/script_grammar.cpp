// The script language as a TextMate grammar (JSON), written from the
// vocabulary tables the compiler itself uses, so an editor colours exactly
// the names the engine knows. editors/koral.tmLanguage.json holds its output;
// a test compares the two.
#include "script_grammar.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "subsystems/script/vocabulary.h"

namespace koral::tool {

namespace {

using Grammar = nlohmann::ordered_json;

// Names are alternatives in a regular expression: escape what the pattern
// language would read, longest names first so a name never stops at a prefix.
std::string Alternatives(std::vector<std::string> names) {
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::string out;
    for (const std::string& name : names) {
        if (!out.empty()) out += "|";
        for (char c : name) {
            if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
            out += c;
        }
    }
    return out;
}

Grammar Match(const std::string& pattern, const std::string& scope) {
    return {{"match", pattern}, {"name", scope}};
}

} // namespace

std::string ScriptGrammar() {
    using namespace script;
    // The block words the compiler reads before any call: they must be
    // written in exactly this case.
    const std::string lineStarts = "if|while|switch|case|default";
    // Calls that close or divide blocks read as control words too.
    const int blockCalls[] = {FUNC_ELSE, FUNC_ENDIF, FUNC_LOOP, FUNC_BREAK, FUNC_ENDSWITCH};
    std::vector<std::string> blockWords{"endsub"}, functions;
    for (int op : blockCalls) blockWords.push_back(FunctionTable[op].Name);
    for (int op = 0; op < FUNCTION_COUNT; ++op) {
        bool block = false;
        for (int b : blockCalls) block = block || op == b;
        if (!block) functions.push_back(FunctionTable[op].Name);
    }
    // Variables: "Group.Field" names share their group, which takes an index.
    std::map<std::string, std::vector<std::string>> fields;
    std::vector<std::string> plain;
    for (int id = 0; id < VARIABLE_COUNT; ++id) {
        std::string name = VariableTable[id];
        size_t dot = name.find('.');
        if (dot == std::string::npos)
            plain.push_back(name);
        else
            fields[name.substr(0, dot)].push_back(name.substr(dot + 1));
    }
    std::vector<std::string> aliases;
    for (int i = 0; i < BUILTIN_ALIAS_COUNT; ++i) aliases.push_back(AliasTable[i].Name);

    // Names compare without regard to letter case: (?i: ... ).
    const std::string index = "(?:\\[[^\\]]*\\])?";
    Grammar variables = Grammar::array();
    for (const auto& [group, names] : fields)
        variables.push_back(
            Match("(?i:\\b" + group + index + "\\.(?:" + Alternatives(names) + ")\\b)",
                  "variable.language.koral"));
    variables.push_back(Match("(?i:\\b(?:" + Alternatives(plain) + ")\\b" + index + ")",
                              "variable.language.koral"));

    Grammar g;
    g["$comment"] = "Written by koral-tool script grammar from the engine's vocabulary tables.";
    g["name"] = "Koral script";
    g["scopeName"] = "source.koral";
    g["fileTypes"] = Grammar::array();
    g["patterns"] = Grammar::array();
    for (const char* part : {"comment", "alias", "sub", "keyword", "string", "number", "function",
                             "variable", "constant", "operator"})
        g["patterns"].push_back({{"include", std::string("#") + part}});
    Grammar& r = g["repository"];
    r["comment"] = Match("//.*$", "comment.line.double-slash.koral");
    r["alias"] = {{"match", "^\\s*(#alias)\\s*([^:]*):(.*?)\\s*(?=//|$)"},
                  {"captures",
                   {{"1", {{"name", "keyword.other.alias.koral"}}},
                    {"2", {{"name", "constant.other.koral"}}},
                    {"3", {{"name", "entity.name.constant.koral"}}}}}};
    r["sub"] = {{"match", "^\\s*(?:(subPlayerState)\\s*(\\S+)|((?i:sub\\s*(?:ObjectMain|"
                          "ObjectPlayerInteraction|ObjectDraw|ObjectStartup|PlayerMain)))\\b)"},
                {"captures",
                 {{"1", {{"name", "entity.name.function.koral"}}},
                  {"2", {{"name", "constant.numeric.koral"}}},
                  {"3", {{"name", "entity.name.function.koral"}}}}}};
    r["keyword"] = {{"patterns",
                     {Match("^\\s*(?:" + lineStarts + ")(?=[\\s(]|$)", "keyword.control.koral"),
                      Match("^\\s*(?i:" + Alternatives(blockWords) + ")\\s*(?=//|$)",
                            "keyword.control.koral")}}};
    r["string"] = Match("\"[^\",)]*\"?", "string.quoted.double.koral");
    r["number"] = Match("[-+]?\\b(?:0[xX][0-9A-F]+|[0-9]+)\\b", "constant.numeric.koral");
    r["function"] =
        Match("(?i:\\b(?:" + Alternatives(functions) + "))(?=\\s*\\()", "support.function.koral");
    r["variable"] = {{"patterns", variables}};
    r["constant"] =
        Match("(?i:\\b(?:" + Alternatives(aliases) + ")\\b)", "constant.language.koral");
    r["operator"] = Match("==|!=|>>=|<<=|>=|<=|\\+=|-=|\\*=|/=|&=|\\|=|\\^=|\\+\\+|--|=|>|<",
                          "keyword.operator.koral");
    return g.dump(2) + "\n";
}

} // namespace koral::tool
