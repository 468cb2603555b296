// What the module asks of the operating system, behind one interface: files private to
// their owner, replacing a file's content by rename, local time, the user's decimal
// separator, 8-bit text of the workstation's character set, file names, the console and
// the environment. system_posix.cpp implements it for Linux and other POSIX systems,
// system_win32.cpp for Windows; no system header is included here.
//
// Paths are UTF-8 text everywhere in the module; on Windows they are handed to the
// system as UTF-16, so a user folder with accents works.
#pragma once

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sys {

// ---- files --------------------------------------------------------------------------

// The file system path of UTF-8 text `path` (UTF-16 on Windows).
std::filesystem::path PathFromUtf8(std::string_view path);
// The UTF-8 text of a file system path.
std::string Utf8FromPath(const std::filesystem::path& path);

enum class PathKind { Missing, File, Folder, Other };
// What is at `path`: nothing (the file or a folder on the way is missing), a regular
// file, a folder, or something else. A path the system cannot look at (too long, no
// permission, a loop of links) sets `error` to the system's message and returns Missing.
PathKind KindOfPath(const std::string& path, std::string& error);

// Creates `path` empty, readable and writable by its owner only (mode 0600 whatever the
// umask; on Windows an access list granting the owner alone). Returns false, leaving the
// file as it is, when something already exists at `path`. Any other failure sets `error`
// to the system's message and returns false.
bool CreatePrivateFile(const std::string& path, std::string& error);

// Removes the file at `path`. True when it is gone (also when there was none, or when the
// name is too long to exist); otherwise `error` holds the system's message.
bool RemoveFile(const std::string& path, std::string& error);

// Puts `content` in place of the file at `path` in one step: it is written to a new
// private file beside `path`, flushed to disk and renamed over the old file, so a reader
// sees either the old or the new content, never a part. On failure the temporary file is
// removed, `error` holds the system's message and the result is false.
bool ReplaceFileContent(const std::string& path, std::string_view content, std::string& error);

// The permissions of the file at `path` that let other users read or change it, as text
// for a warning ("mode 0644"), or empty when there are none. On Windows there are no mode
// bits: files are made private by their access list when they are created, and this
// returns empty.
std::string ExposedPermissions(const std::string& path);

// The message of the calling thread's last system error (errno on POSIX systems,
// GetLastError on Windows).
std::string LastSystemError();

// ---- time and locale ----------------------------------------------------------------

// The local calendar time of `t` (the system's time zone). False when it cannot be had.
bool LocalTime(std::time_t t, std::tm& out);

// The decimal separator of the user's locale ('.' when it has none of one character).
char LocaleDecimalSeparator();

// Converts 8-bit text in the workstation's narrow character set to UTF-8: the ANSI code
// page on Windows; on POSIX systems the character set of the process's LC_CTYPE locale,
// or the Western Windows code page 1252 where that is plain ASCII (the "C" locale), since
// the host's text comes from a Windows ANSI code page. `charset` names another character
// set (an iconv name on POSIX systems; "CP" and the code page number on Windows; null:
// the workstation's). Each byte that does not convert becomes one U+FFFD and the
// conversion goes on with the next byte. The buffers used on the way are wiped; the
// result is the caller's to wipe when it holds a secret.
std::string NarrowToUtf8(std::string_view text, const char* charset = nullptr);

// ---- console, environment and processes ---------------------------------------------

// The value of the environment variable `name` as UTF-8 text; empty when it is not set.
std::string EnvironmentValue(const char* name);

// The folder of the user's own configuration files: $XDG_CONFIG_HOME, else ~/.config on
// POSIX systems; the roaming application data folder (%APPDATA%) on Windows. Empty when
// it cannot be known; `variables` then names what to set ("XDG_CONFIG_HOME or HOME").
std::string UserConfigFolder(std::string& variables);

// Whether standard input is a terminal (a console window on Windows).
bool StdinIsTerminal();

// Turns the echo of typed characters on standard input off while it lives, when
// standard input is a terminal (nothing happens otherwise); puts a line end on standard
// error when it ends, since the user's Enter was not echoed.
class StdinEchoOff {
  public:
    StdinEchoOff();
    ~StdinEchoOff();
    StdinEchoOff(const StdinEchoOff&) = delete;
    StdinEchoOff& operator=(const StdinEchoOff&) = delete;

  private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

// Removes the variable `name` from the process's environment (both copies on Windows:
// the C runtime's and the system's).
void UnsetEnvironment(const char* name);

// The program's arguments as UTF-8 text (on Windows from the UTF-16 command line, so
// file names with letters outside the ANSI code page arrive intact).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

}  // namespace sys
