// Test helper for Windows: does what the host's suite cannot do from outside
// Wine. Every name may hold \uXXXX, which stands for that one UTF-16 unit,
// so names with unpaired surrogates can be made and passed on.
//   file_probe run <program> <arg>...    runs it, ends with its status
//   file_probe copy <from> <to>          copies a file's bytes
//   file_probe exists <name>             status 0 when it exists, else 1
//   file_probe attributes <name>         prints the attribute word in hex
//   file_probe set-attributes <name> <hex>
//   file_probe wait-closed <pattern>     says "ready", then prints the name
//                                        of a matching file once no program
//                                        holds it without sharing it
//   file_probe console <program> <arg>...
//                                        runs it in a console of its own at
//                                        code page 850, then prints the
//                                        screen's lines as UTF-8; ends with
//                                        its status
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>

namespace {

std::wstring unescape(const wchar_t* text)
{
  std::wstring units;
  for (const wchar_t* at = text; *at != L'\0'; ++at) {
    if (at[0] == L'\\' && at[1] == L'u' && std::iswxdigit(at[2]) &&
        std::iswxdigit(at[3]) && std::iswxdigit(at[4]) &&
        std::iswxdigit(at[5])) {
      units.push_back(static_cast<wchar_t>(
          std::wcstoul(std::wstring(at + 2, 4).c_str(), nullptr, 16)));
      at += 5;
    } else {
      units.push_back(*at);
    }
  }
  return units;
}

// As the C runtime's command-line parser will split it again.
std::wstring quoted(const std::wstring& arg)
{
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
    return arg;
  std::wstring text = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    text.push_back(c);
  }
  text.append(2 * backslashes, L'\\');
  return text + L"\"";
}

int run(int argc, wchar_t** argv)
{
  std::wstring command;
  for (int i = 0; i < argc; ++i)
    command += (i == 0 ? L"" : L" ") + quoted(unescape(argv[i]));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0,
                        nullptr, nullptr, &startup, &process))
    return 125;
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 125;
  ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

// Says "ready", then waits for a file matching `pattern` that no program
// holds open without sharing it, and prints its name; gives up after about
// half a minute.
int wait_closed(const std::wstring& pattern)
{
  constexpr DWORD share_all =
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  constexpr int most_tries = 30000;
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  const std::wstring::size_type slash = pattern.find_last_of(L"\\/");
  const std::wstring folder =
      slash == std::wstring::npos ? L"" : pattern.substr(0, slash + 1);
  for (int tries = 0; tries < most_tries; ++tries, ::Sleep(1)) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) continue;
    ::FindClose(search);
    const std::wstring name = folder + found.cFileName;
    const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ, share_all,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    ::CloseHandle(file);
    std::printf("%ls\n", found.cFileName);
    return 0;
  }
  return 1;
}

// The command line of `argc` arguments from `argv`, as run() builds it.
std::wstring command_line(int argc, wchar_t** argv)
{
  std::wstring command;
  for (int i = 0; i < argc; ++i)
    command += (i == 0 ? L"" : L" ") + quoted(unescape(argv[i]));
  return command;
}

// Why the console could not be read back, on standard error; status 124.
int no_console(const char* step)
{
  std::fprintf(stderr, "file_probe console: %s failed (error %lu)\n", step,
               static_cast<unsigned long>(::GetLastError()));
  return 124;
}

// A console of its own, at a code page that is not UTF-8, as a cmd window
// in Western Europe has: what a program writes there as bytes is read in
// that code page, what it writes as characters shows as written.
int in_console(int argc, wchar_t** argv)
{
  const HANDLE report = ::GetStdHandle(STD_OUTPUT_HANDLE);
  // Wine's first console of a session may come before its desktop is up,
  // and then has no screen: another is asked for, for up to ten seconds.
  bool made = false;
  for (int tries = 0; tries < 100 && !made; ++tries) {
    ::FreeConsole();
    made = ::AllocConsole() && ::SetConsoleOutputCP(850);
    if (!made) ::Sleep(100);
  }
  if (!made) return no_console("AllocConsole and SetConsoleOutputCP");
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const HANDLE screen = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inherited, OPEN_EXISTING, 0, nullptr);
  const HANDLE keyboard = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &inherited, OPEN_EXISTING, 0, nullptr);
  if (screen == INVALID_HANDLE_VALUE || keyboard == INVALID_HANDLE_VALUE)
    return no_console("opening CONOUT$ and CONIN$");
  std::wstring command = command_line(argc, argv);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = keyboard;
  startup.hStdOutput = screen;
  startup.hStdError = screen;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0,
                        nullptr, nullptr, &startup, &process))
    return 125;
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 125;
  ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);

  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(screen, &info))
    return no_console("GetConsoleScreenBufferInfo");
  const SHORT width = info.dwSize.X;
  std::string shown;
  for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
    std::wstring line(static_cast<std::size_t>(width), L' ');
    DWORD got = 0;
    if (!::ReadConsoleOutputCharacterW(screen, line.data(), width,
                                       COORD{0, row}, &got))
      return no_console("ReadConsoleOutputCharacterW");
    line.resize(got);
    while (!line.empty() && line.back() == L' ') line.pop_back();
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, line.data(),
                                            static_cast<int>(line.size()),
                                            nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, line.data(),
                          static_cast<int>(line.size()), utf8.data(), bytes,
                          nullptr, nullptr);
    shown += utf8 + "\n";
  }
  DWORD written = 0;
  ::WriteFile(report, shown.data(), static_cast<DWORD>(shown.size()), &written,
              nullptr);
  return static_cast<int>(status);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
  if (argc < 3) return 2;
  const std::wstring verb = argv[1];
  const std::wstring name = unescape(argv[2]);
  if (verb == L"run") return run(argc - 2, argv + 2);
  if (verb == L"copy" && argc == 4)
    return ::CopyFileW(name.c_str(), unescape(argv[3]).c_str(), FALSE) ? 0 : 1;
  if (verb == L"exists" && argc == 3)
    return ::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES ? 0
                                                                         : 1;
  if (verb == L"attributes" && argc == 3) {
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return 1;
    std::printf("%08lx\n", static_cast<unsigned long>(attributes));
    return 0;
  }
  if (verb == L"set-attributes" && argc == 4) {
    const DWORD attributes = std::wcstoul(argv[3], nullptr, 16);
    return ::SetFileAttributesW(name.c_str(), attributes) ? 0 : 1;
  }
  if (verb == L"wait-closed" && argc == 3) return wait_closed(argv[2]);
  if (verb == L"console") return in_console(argc - 2, argv + 2);
  return 2;
}
