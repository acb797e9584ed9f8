#pragma once
// koral-tool's subcommands. Each lives in its own file (cmd_<name>.cpp) and
// receives the arguments after its own name. Exit status 0 on success, 1 on a
// bad argument or a malformed input file (one clear line on stderr).

namespace koral::tool {

int CmdPack(int argc, char** argv);   // pack build|list|extract
int CmdRun(int argc, char** argv);    // headless deterministic runner
int CmdImage(int argc, char** argv);  // image decode
int CmdStage(int argc, char** argv);  // stage info|render
int CmdScript(int argc, char** argv); // script compile|check
int CmdMods(int argc, char** argv);   // mods listing
int CmdForge(int argc, char** argv);  // content builder
int CmdBench(int argc, char** argv);  // frame, load and start-up timings

// True when any argument is --help or -h.
bool WantsHelp(int argc, char** argv);
// Prints "koral-tool <command>: <message>" on stderr and returns 1.
int Fail(const char* command, const char* message);

} // namespace koral::tool
