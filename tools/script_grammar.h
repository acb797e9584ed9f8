#pragma once
// The script language's TextMate grammar, written from the vocabulary tables.
#include <string>

namespace koral::tool {

// The grammar as JSON text, ending in a line break; the same tables always
// give the same text.
std::string ScriptGrammar();

} // namespace koral::tool
