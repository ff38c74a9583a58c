// The program without a window: "--export" polygonizes a scene file's tree and writes the mesh,
// "--info" describes a scene file, "--help" and "--version". main hands over before any Qt
// object exists; nothing here opens a display or makes a GL context.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace dravvel {

// Exit codes of the command line.
enum CommandLineExit : int {
    Exit_Done = 0,
    Exit_Usage = 1,       // unknown option, missing or bad value, output the same file as the scene
    Exit_Unreadable = 2,  // the scene cannot be read
    Exit_Unwritable = 3,  // the output cannot be written; an existing file stays as it was
};

// True when the first argument (after the program name) is an option ("--..."): the command
// line runs and no application object is made.
bool IsCommandLineInvocation(int argc, char** argv);

// args excludes the program name. Results on out, one line per error or warning on err.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace dravvel
