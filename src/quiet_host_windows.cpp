// Windows side of the quiet build step: the tool's entry run in a second
// start of this program (Windows has no fork), its console read through a
// pipe; paths are WTF-8 inside, wide outside.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "host_files.h"
#include "quiet_host.h"
#include "quiet_step.h"
#include "run_control.h"
#include "wtf8.h"

namespace {

constexpr DWORD read_block = 4096;
// The first argument of the second start, which runs the tool itself: as
// it runs alone, or leaving a header that holds the new text untouched.
constexpr char run_tool_mode[] = "--run-tool";
constexpr char run_tool_keeping_mode[] = "--run-tool-keeping";

std::string narrow(const wchar_t* text)
{
  return wtf8_from_utf16(std::u16string(text, text + std::wcslen(text)));
}

// One argument as the C runtime's parser reads it back: quoted when it holds
// a space, a tab or a quote, with backslashes doubled only before a quote.
void append_quoted(std::wstring& line, const std::wstring& arg)
{
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

std::string last_error(const std::string& what)
{
  return what + ": Windows error " + std::to_string(::GetLastError()) + "\n";
}

}  // namespace

int run_tool_captured(const std::vector<std::string>& args,
                      identical_header identical, std::string& text)
{
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, self.data(),
                                              static_cast<DWORD>(self.size()));
    if (length == 0) {
      text = last_error("cannot find borven-quiet itself");
      return -1;
    }
    if (length < self.size()) {
      self.resize(length);
      break;
    }
    self.resize(self.size() * 2);
  }
  SECURITY_ATTRIBUTES inherit{};
  inherit.nLength = sizeof inherit;
  inherit.bInheritHandle = TRUE;
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, &inherit, 0)) {
    text = last_error("cannot make a pipe");
    return -1;
  }
  // Only the write end goes to the child, or the pipe never ends.
  ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  std::wstring line;
  append_quoted(line, self);
  line += L' ';
  line +=
      wide_from_wtf8(identical == identical_header::keep ? run_tool_keeping_mode
                                                         : run_tool_mode);
  for (const std::string& arg : args) {
    line += L' ';
    append_quoted(line, wide_from_wtf8(arg));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  PROCESS_INFORMATION process{};
  const BOOL started =
      ::CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                       nullptr, nullptr, &startup, &process);
  ::CloseHandle(write_end);
  if (!started) {
    text = last_error("cannot start borven");
    ::CloseHandle(read_end);
    return -1;
  }
  char block[read_block];
  DWORD got = 0;
  while (::ReadFile(read_end, block, sizeof block, &got, nullptr) && got > 0)
    text.append(block, got);
  ::CloseHandle(read_end);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

void write_console(std::FILE* stream, const std::string& text)
{
  // The tool's lines already end in CR LF here; text mode would double the CR.
  ::_setmode(::_fileno(stream), _O_BINARY);
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// Windows has no names for a process's own descriptors.
bool names_console(const std::string& /*path*/) { return false; }

int wmain(int argc, wchar_t** argv)
{
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(narrow(argv[i]));
  if (!args.empty() &&
      (args[0] == run_tool_mode || args[0] == run_tool_keeping_mode)) {
    if (args[0] == run_tool_keeping_mode) keep_identical_output();
    // The tool's own command line, its program name first.
    args[0] = "borven";
    std::vector<char*> pointers(args.size() + 1, nullptr);
    std::transform(args.begin(), args.end(), pointers.begin(),
                   [](std::string& arg) { return arg.data(); });
    run_tool(static_cast<int>(args.size()), pointers.data());
  }
  return run_quiet_step(args);
}
