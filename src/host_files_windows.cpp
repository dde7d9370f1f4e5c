// Windows side of the file handling: identity through volume and file index,
// and a complete output published by replacing its target with a file made
// beside it.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "console.h"
#include "device_names.h"
#include "host_files.h"
#include "run_control.h"
#include "temp_name.h"
#include "tim_reader.h"
#include "wtf8.h"

namespace {

constexpr int max_name_tries = 100;
constexpr DWORD share_all =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A virus scanner or the search indexer opens a fresh file for a moment,
// and a replace then fails; git and build tools retry for about as long.
constexpr ULONGLONG publish_patience_ms = 1000;
constexpr DWORD longest_pause_ms = 100;
// What the old file's attributes hand on to the new one; read-only never
// gets this far.
constexpr DWORD kept_attributes = FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

std::wstring target_path;
// The input's identity, read as it opened; valid only for a file on a disk.
BY_HANDLE_FILE_INFORMATION input_info{};
bool input_on_disk = false;
bool replacing = false;
// Set by keep_identical_output; the tool itself never sets it.
bool keep_identical = false;
// Set by judge_tim_by_whole_front.
bool whole_tim_front = false;
// A raw output's old file that starts as a TIM does and holds the new bytes.
bool old_holds_new_text = false;
DWORD new_attributes = FILE_ATTRIBUTE_NORMAL;

// The console control handler runs on a thread of its own. It holds this
// lock from its first look to the end of the process; the main thread holds
// it for each change the handler would see, so the two never act on half a
// change and the run's end is decided once.
CRITICAL_SECTION end_guard;
std::wstring temp_path;
bool temp_exists = false;
bool end_decided = false;  // publishing, or a failure, ends the run

// The system's text for `error`, in English where it can be asked for, and
// its number, which finds the text in any language.
std::string windows_message(DWORD error)
{
  constexpr DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER |
                          FORMAT_MESSAGE_FROM_SYSTEM |
                          FORMAT_MESSAGE_IGNORE_INSERTS;
  wchar_t* text = nullptr;
  DWORD length = ::FormatMessageW(
      flags, nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0)
    length = ::FormatMessageW(flags, nullptr, error, 0,
                              reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::u16string units(text, text + length);
  if (text != nullptr) ::LocalFree(text);
  while (!units.empty() && (units.back() == u'\r' || units.back() == u'\n' ||
                            units.back() == u' '))
    units.pop_back();
  const std::string number = "(Windows error " + std::to_string(error) + ")";
  return units.empty() ? number : wtf8_from_utf16(units) + " " + number;
}

// Notes the output's cause: `what` failed, the system says `error`.
void note_windows_cause(const std::string& what, DWORD error)
{
  note_cause(out_name, what.empty() ? windows_message(error)
                                    : what + ": " + windows_message(error));
}

HANDLE handle_of(std::FILE* stream)
{
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the CRT gives it as intptr_t
  return reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
}

// The path made absolute as the file functions would take it, so the
// publishing step names the same file whatever it does with the current
// directory (Wine's ReplaceFileW fails on a relative name).
std::wstring full_path_of(const std::wstring& path)
{
  const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD length =
      ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  return full;
}

// Only a file on a disk has an identity worth comparing, or contents worth
// protecting.
bool disk_file_info(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info)
{
  return ::GetFileType(handle) == FILE_TYPE_DISK &&
         ::GetFileInformationByHandle(handle, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The name the open file really has, links and junctions resolved, so the
// text lands in the file a link points to and the link stays a link.
std::wstring final_path_of(HANDLE handle)
{
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleW(
        handle, path.data(), static_cast<DWORD>(path.size()),
        FILE_NAME_NORMALIZED);
    if (length == 0) return std::wstring();
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length);
  }
}

// Everything up to the file name: a directory with its separator, a bare
// drive ("C:name" is relative to that drive's current directory), or nothing.
std::wstring directory_prefix(const std::wstring& path)
{
  const std::wstring::size_type slash = path.find_last_of(L"\\/");
  if (slash != std::wstring::npos) return path.substr(0, slash + 1);
  if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2);
  return std::wstring();
}

// Ctrl+C, Ctrl+Break and a closed console end the run with status 1, as a
// failure does, and take the unpublished text along. Windows' own status,
// STATUS_CONTROL_C_EXIT, is negative as cmd sees it, so a batch file's
// `if errorlevel 1` would miss it (doc/reference.md, Windows). Once
// publishing has begun the main thread decides instead: a published header
// never ends with a failure status.
BOOL WINAPI end_on_break(DWORD /*event*/)
{
  ::EnterCriticalSection(&end_guard);
  if (end_decided) {
    ::LeaveCriticalSection(&end_guard);
    ::Sleep(INFINITE);  // until the main thread ends the process
  }
  // A file still open is removed once the process has closed it.
  if (temp_exists) ::DeleteFileW(temp_path.c_str());
  // Not ExitProcess: the main thread may hold the C runtime's locks.
  ::TerminateProcess(::GetCurrentProcess(), EXIT_FAILURE);
  return TRUE;
}

void decide_end()
{
  ::EnterCriticalSection(&end_guard);
  end_decided = true;
  ::LeaveCriticalSection(&end_guard);
}

// Runs of the tool on one output take turns at looking at it and at putting
// their text in place: Wine's ReplaceFileW moves the old file aside before
// it moves the new one in, and a run that looked in between, or replaced it
// meanwhile, failed and left that move's empty rf*.tmp file behind. A turn
// waited for too long is not taken; the run then goes on as without turns.
HANDLE turn = nullptr;
constexpr DWORD longest_turn_wait_ms = 30000;

// One name per output in the session, whatever the case of its spelling.
std::wstring turn_name(std::wstring path)
{
  if (path.rfind(L"\\\\?\\", 0) == 0) path.erase(0, 4);
  ::CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const wchar_t unit : path) {
    hash ^= static_cast<std::uint16_t>(unit);
    hash *= 1099511628211ull;
  }
  wchar_t name[64];
  std::swprintf(name, sizeof name / sizeof name[0],
                L"Local\\borven-output-%016llx",
                static_cast<unsigned long long>(hash));
  return name;
}

void take_turn()
{
  if (turn == nullptr)
    turn = ::CreateMutexW(nullptr, FALSE, turn_name(target_path).c_str());
  if (turn == nullptr) return;
  const DWORD waited = ::WaitForSingleObject(turn, longest_turn_wait_ms);
  // Abandoned: a run ended (Ctrl+C) during its turn, which is now this one's.
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    ::CloseHandle(turn);
    turn = nullptr;
  }
}

void end_turn()
{
  if (turn != nullptr) ::ReleaseMutex(turn);
}

// Another program holding the target for a moment makes a replace fail
// with one of these; anything else will not change by waiting.
bool held_by_another(DWORD error)
{
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
         error == ERROR_LOCK_VIOLATION ||
         error == ERROR_UNABLE_TO_REMOVE_REPLACED ||
         error == ERROR_UNABLE_TO_MOVE_REPLACEMENT;
}

bool sharing_refused(DWORD error)
{
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// Tries `attempt` until it succeeds, for about a second while `worth_waiting`
// takes its error for another program's hold, with growing pauses; false
// with that error in `error` when it gives up.
template <class Attempt>
bool with_patience(Attempt attempt, bool (*worth_waiting)(DWORD), DWORD& error)
{
  const ULONGLONG give_up_at = ::GetTickCount64() + publish_patience_ms;
  DWORD pause_ms = 1;
  while (!attempt()) {
    error = ::GetLastError();
    const ULONGLONG now = ::GetTickCount64();
    if (!worth_waiting(error) || now >= give_up_at) return false;
    ::Sleep(
        static_cast<DWORD>(std::min<ULONGLONG>(pause_ms, give_up_at - now)));
    pause_ms = std::min(pause_ms * 2, longest_pause_ms);
  }
  return true;
}

// One try at putting the text in place. ReplaceFileW gives the new file the
// old one's access rights, attributes, alternate streams and creation time;
// a new name gets the plain move, atomic within the directory.
bool publish_once()
{
  if (replacing) {
    // A hold is seen first by asking for the access the replace needs:
    // Wine's ReplaceFileW leaves an empty rfc*.tmp behind each time it runs
    // into one.
    const HANDLE probe = ::CreateFileW(target_path.c_str(), DELETE, share_all,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
      ::CloseHandle(probe);
      if (::ReplaceFileW(target_path.c_str(), temp_path.c_str(), nullptr,
                         REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
        return true;
    }
    const DWORD error = ::GetLastError();
    // No old file to replace: gone meanwhile, or moved aside by a failed
    // replace, or, where ReplaceFileW itself moves it aside first (Wine's),
    // by another program's replace. The move below gives the path the new
    // text, made with the attributes the old file hands on, and never leaves
    // it without a file.
    if (error != ERROR_FILE_NOT_FOUND &&
        ::GetFileAttributesW(target_path.c_str()) != INVALID_FILE_ATTRIBUTES) {
      ::SetLastError(error);
      return false;
    }
  }
  return ::MoveFileExW(temp_path.c_str(), target_path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Up to `size` bytes from where `handle` stands, however short the reads
// are; fewer only at the end of the file or on an error.
DWORD read_up_to(HANDLE handle, unsigned char* into, DWORD size)
{
  DWORD got = 0;
  DWORD part = 0;
  while (got < size &&
         ::ReadFile(handle, into + got, size - got, &part, nullptr) && part > 0)
    got += part;
  return got;
}

HANDLE open_for_reading(const std::wstring& path)
{
  return ::CreateFileW(path.c_str(), GENERIC_READ, share_all, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// True when the target is a file on a disk holding exactly the temporary's
// bytes. Both are opened for reading only; a target that cannot be read is
// taken as different, and replaced as usual.
bool target_holds_new_text()
{
  const HANDLE old_file = open_for_reading(target_path);
  if (old_file == INVALID_HANDLE_VALUE) return false;
  const HANDLE new_file = open_for_reading(temp_path);
  LARGE_INTEGER old_size{};
  LARGE_INTEGER new_size{};
  bool same = new_file != INVALID_HANDLE_VALUE &&
              ::GetFileType(old_file) == FILE_TYPE_DISK &&
              ::GetFileSizeEx(old_file, &old_size) &&
              ::GetFileSizeEx(new_file, &new_size) &&
              old_size.QuadPart == new_size.QuadPart;
  constexpr DWORD compare_block = 8192;
  unsigned char old_bytes[compare_block];
  unsigned char new_bytes[compare_block];
  for (LONGLONG left = new_size.QuadPart; same && left > 0;
       left -= compare_block) {
    const auto want =
        static_cast<DWORD>(std::min<LONGLONG>(left, compare_block));
    same = read_up_to(old_file, old_bytes, want) == want &&
           read_up_to(new_file, new_bytes, want) == want &&
           std::memcmp(old_bytes, new_bytes, want) == 0;
  }
  if (new_file != INVALID_HANDLE_VALUE) ::CloseHandle(new_file);
  ::CloseHandle(old_file);
  return same;
}

HANDLE create_temp_beside(const std::wstring& target, DWORD attributes)
{
  const std::wstring prefix = directory_prefix(target);
  LARGE_INTEGER now{};
  ::QueryPerformanceCounter(&now);
  std::uint64_t seed = static_cast<std::uint64_t>(now.QuadPart) ^
                       (std::uint64_t{::GetCurrentProcessId()} << 20);
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < max_name_tries; ++attempt) {
    char name[temp_name_size];
    next_temp_name(seed, name);
    temp_path = prefix;
    temp_path.append(name, name + sizeof name - 1);  // ASCII: widens as is
    // Shared for deletion, so the break handler can remove it while open.
    const HANDLE handle =
        ::CreateFileW(temp_path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE,
                      nullptr, CREATE_NEW, attributes, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  note_windows_cause("no new file can be made beside it", error);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

// The publishing step compares the files themselves here.
void compare_output_text(const char* /*text*/, std::size_t /*size*/) {}

void keep_identical_output() { keep_identical = true; }

void judge_tim_by_whole_front() { whole_tim_front = true; }

// Windows has no signals that a write could raise; a console's break
// events come to the handler from the start.
void prepare_run()
{
  ::InitializeCriticalSection(&end_guard);
  ::SetConsoleCtrlHandler(end_on_break, TRUE);
}

std::FILE* open_input(const char* path)
{
  // Opening one would read the device: AUX waits on a serial port for ever.
  const reserved_device device = reserved_device_of(path);
  if (device.use != device_use::none) {
    note_cause(path, device_cause(device));
    return nullptr;
  }
  // A file another program holds for a moment (an editor saving it, a virus
  // scanner) gets the patience the output gets.
  const std::wstring wide = wide_from_wtf8(path);
  std::FILE* stream = nullptr;
  DWORD error = ERROR_SUCCESS;
  with_patience(
      [&] {
        stream = ::_wfopen(wide.c_str(), L"rb");
        return stream != nullptr;
      },
      sharing_refused, error);
  if (stream == nullptr && sharing_refused(error)) {
    note_cause(path, "is in use by another program: " + windows_message(error));
    return nullptr;
  }
  if (stream == nullptr) {
    // The C runtime says "directory" where Windows only denies access.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      note_cause(path, "is a directory");
    else
      note_cause(path, windows_message(error));
    return nullptr;
  }
  const HANDLE handle = handle_of(stream);
  // A directory has no bytes to give, whatever the C runtime makes of it.
  if (::GetFileType(handle) == FILE_TYPE_DISK &&
      (!::GetFileInformationByHandle(handle, &input_info) ||
       (input_info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
    if ((input_info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      note_cause(path, "is a directory");
    else
      note_cause(path, windows_message(::GetLastError()));
    std::fclose(stream);
    return nullptr;
  }
  input_on_disk = ::GetFileType(handle) == FILE_TYPE_DISK;
  return stream;
}

bool is_input_file(const char* path)
{
  BY_HANDLE_FILE_INFORMATION path_info{};
  // Not even opened to ask: a device name is no file, least of all the input.
  if (!input_on_disk || reserved_device_of(path).use != device_use::none)
    return false;
  // No access asked for: the identity can be read even while another
  // program holds the file.
  const HANDLE handle =
      ::CreateFileW(wide_from_wtf8(path).c_str(), 0, share_all, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool same =
      disk_file_info(handle, path_info) &&
      input_info.dwVolumeSerialNumber == path_info.dwVolumeSerialNumber &&
      input_info.nFileIndexHigh == path_info.nFileIndexHigh &&
      input_info.nFileIndexLow == path_info.nFileIndexLow;
  ::CloseHandle(handle);
  return same;
}

std::string working_directory()
{
  const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  std::wstring path(size, L'\0');
  if (size == 0 || ::GetCurrentDirectoryW(size, path.data()) != size - 1)
    return std::string();
  path.resize(size - 1);
  return wtf8_from_utf16(std::u16string(path.begin(), path.end()));
}

file_identity identity_of(std::FILE* stream)
{
  BY_HANDLE_FILE_INFORMATION info{};
  file_identity identity;
  if (!disk_file_info(handle_of(stream), info)) return identity;
  identity.known = true;
  identity.volume = info.dwVolumeSerialNumber;
  identity.index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 |
                   info.nFileIndexLow;
  return identity;
}

// Only a file on a disk that is to be replaced, opened for reading alone.
bool output_replaces_tim()
{
  if (!replacing || !temp_exists) return false;
  const HANDLE handle = open_for_reading(target_path);
  if (handle == INVALID_HANDLE_VALUE) return false;
  unsigned char first[tim_rule_bytes];
  const bool disk = ::GetFileType(handle) == FILE_TYPE_DISK;
  const DWORD got = disk ? read_up_to(handle, first, sizeof first) : 0;
  ::CloseHandle(handle);
  // A raw CLUT may start 10 00 00 00 itself: an old file that holds this
  // run's very bytes is no image, and is left as it is.
  if (whole_tim_front) {
    if (!starts_as_tim({reinterpret_cast<const char*>(first), got},
                       tim_rule::kind))
      return false;
    old_holds_new_text = target_holds_new_text();
    return !old_holds_new_text;
  }
  return starts_as_tim({reinterpret_cast<const char*>(first), got},
                       tim_rule::identifier);
}

namespace {

// The file or device at the target, opened only to look at it: false when
// the run goes no further, a device then open in `device`, or a refusal with
// its cause noted.
bool looked_at_existing(HANDLE existing, std::FILE*& device)
{
  device = nullptr;
  const DWORD type = ::GetFileType(existing);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool read_only = !::GetFileInformationByHandle(existing, &info) ||
                         (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  const std::wstring final_path = final_path_of(existing);
  ::CloseHandle(existing);
  // NUL, CON and the like have no contents to protect; but the quiet step
  // keeps the console for borven's text, and a header that went nowhere
  // would pass for one made.
  if (type != FILE_TYPE_DISK) {
    if (console_captured()) {
      note_cause(out_name, text_step_needs_a_file);
      return false;
    }
    device = ::_wfopen(target_path.c_str(), L"wb");
    if (device == nullptr) note_windows_cause("", ::GetLastError());
    return false;
  }
  // Moving a file over it would get round the read-only attribute, which
  // an administrator's write access (and root's under Wine) would not stop.
  if (read_only) {
    note_cause(out_name, "a read-only file is not replaced");
    return false;
  }
  if (!final_path.empty()) target_path = final_path;
  replacing = true;
  if ((info.dwFileAttributes & kept_attributes) != 0)
    new_attributes = info.dwFileAttributes & kept_attributes;
  return true;
}

// A target another program holds: the replace at the end waits a moment for
// it, then fails and says so, and the file keeps its bytes. False, with the
// cause, where it could not be replaced at all.
bool looked_at_held()
{
  constexpr DWORD unwritable =
      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY;
  const DWORD attributes = ::GetFileAttributesW(target_path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    note_windows_cause("", ::GetLastError());
    return false;
  }
  if ((attributes & unwritable) != 0) {
    note_cause(out_name, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                             ? "is a directory"
                             : "a read-only file is not replaced");
    return false;
  }
  replacing = true;
  if ((attributes & kept_attributes) != 0)
    new_attributes = attributes & kept_attributes;
  return true;
}

enum class target_look { free, refused, again };

// Free for a name nothing stands at; again for one where a file came while
// it was looked at; otherwise refused, with the cause: a directory, a
// missing directory, a file without write access, or a link that leads
// nowhere, which a move would replace by a file.
target_look look_at_missing(DWORD open_error)
{
  const DWORD attributes = ::GetFileAttributesW(target_path.c_str());
  if (open_error == ERROR_FILE_NOT_FOUND &&
      attributes == INVALID_FILE_ATTRIBUTES)
    return target_look::free;
  if (open_error == ERROR_FILE_NOT_FOUND &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
    return target_look::again;
  if (open_error == ERROR_FILE_NOT_FOUND)
    note_cause(out_name, "is a link that leads nowhere");
  else if (attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    note_cause(out_name, "is a directory");
  else
    note_windows_cause("", open_error);
  return target_look::refused;
}

// What stands at the target: true to write a new file beside it, false when
// the run goes no further (a device then open in `device`, or the cause
// noted).
bool looked_at_target(std::FILE*& device)
{
  device = nullptr;
  for (int look = 0;; ++look) {
    // Opened for writing only to learn what stands there; nothing changes.
    const HANDLE existing =
        ::CreateFileW(target_path.c_str(), GENERIC_WRITE, share_all, nullptr,
                      OPEN_EXISTING, 0, nullptr);
    if (existing != INVALID_HANDLE_VALUE)
      return looked_at_existing(existing, device);
    const DWORD open_error = ::GetLastError();
    if (open_error == ERROR_SHARING_VIOLATION) return looked_at_held();
    const target_look seen = look_at_missing(open_error);
    if (seen != target_look::again || look == max_name_tries) {
      if (seen == target_look::again) note_windows_cause("", open_error);
      return seen == target_look::free;
    }
  }
}

}  // namespace

namespace {

// A lone half of a UTF-16 pair: NTFS takes it in a name, but no UTF-8 text
// (an #include, a build file, Git) can name that file, and where the file
// system refuses it the run failed only after the input was read.
bool has_unpaired_surrogate(const std::wstring& name)
{
  for (std::size_t i = 0; i < name.size(); ++i) {
    const bool high = name[i] >= 0xd800 && name[i] <= 0xdbff;
    const bool low = name[i] >= 0xdc00 && name[i] <= 0xdfff;
    if (high && i + 1 < name.size() && name[i + 1] >= 0xdc00 &&
        name[i + 1] <= 0xdfff)
      ++i;
    else if (high || low)
      return true;
  }
  return false;
}

}  // namespace

std::FILE* open_output(const char* path)
{
  if (has_unpaired_surrogate(wide_from_wtf8(path))) {
    note_cause(out_name,
               "has an unpaired surrogate in its name, which no UTF-8 text "
               "(an #include, a build file) can name");
    return nullptr;
  }
  // NUL and the console are written as a shell's > would; any other device
  // name would swallow the header or wait on a port, on some Windows if not
  // on this one. The quiet step keeps the console for borven's text, and a
  // header sent nowhere would pass for one made.
  const reserved_device device = reserved_device_of(path);
  if (device.use != device_use::none &&
      (device.use == device_use::refused || console_captured())) {
    note_cause(out_name, console_captured() ? device_cause(device) + ": " +
                                                  text_quiet_files_only
                                            : device_cause(device));
    return nullptr;
  }
  target_path = full_path_of(wide_from_wtf8(path));
  replacing = false;
  new_attributes = FILE_ATTRIBUTE_NORMAL;
  take_turn();
  std::FILE* device_stream = nullptr;
  const bool beside = looked_at_target(device_stream);
  end_turn();
  if (!beside) return device_stream;

  // The handler must see the file the moment it exists.
  ::EnterCriticalSection(&end_guard);
  const HANDLE handle = create_temp_beside(target_path, new_attributes);
  temp_exists = handle != INVALID_HANDLE_VALUE;
  ::LeaveCriticalSection(&end_guard);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle),
                                   _O_WRONLY | _O_BINARY);
  std::FILE* stream = fd < 0 ? nullptr : ::_fdopen(fd, "wb");
  if (stream == nullptr) {
    note_system_cause(out_name, errno);
    if (fd < 0)
      ::CloseHandle(handle);
    else
      ::_close(fd);
    discard_output();
  }
  return stream;
}

std::uint64_t input_bytes_left(std::FILE* stream)
{
  if (!input_on_disk) return 0;
  const std::uint64_t size =
      std::uint64_t{input_info.nFileSizeHigh} << 32 | input_info.nFileSizeLow;
  const __int64 at = ::_telli64(::_fileno(stream));
  return at < 0 || static_cast<std::uint64_t>(at) > size
             ? 0
             : size - static_cast<std::uint64_t>(at);
}

void reserve_output(std::FILE* /*stream*/, std::uint64_t /*size*/) {}

// The temporary is made with the output's checks, before the input is read.
bool start_output_text(std::FILE* /*stream*/) { return true; }

bool commit_output()
{
  decide_end();
  if (!temp_exists) return true;
  take_turn();
  if ((keep_identical || old_holds_new_text) && replacing &&
      target_holds_new_text()) {
    end_turn();
    discard_output();
    return true;  // the old file already holds the text, untouched
  }
  DWORD error = ERROR_SUCCESS;
  const bool published = with_patience(publish_once, held_by_another, error);
  end_turn();
  if (!published) {
    note_windows_cause("the new file cannot take its place", error);
    return false;
  }
  temp_exists = false;
  return true;
}

void discard_output()
{
  decide_end();
  if (!temp_exists) return;
  ::DeleteFileW(temp_path.c_str());
  temp_exists = false;
}

// The end stays decided: a break after one output was published must not
// end the run with a failure status that says nothing of it.
void start_next_output()
{
  discard_output();
  replacing = false;
  old_holds_new_text = false;
  new_attributes = FILE_ATTRIBUTE_NORMAL;
}
