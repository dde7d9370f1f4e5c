// Windows side of the file handling: identity through volume and file index,
// and a complete output published by moving a file made beside its target.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "host_files.h"
#include "temp_name.h"
#include "tim_reader.h"

namespace {

constexpr int max_name_tries = 100;
constexpr DWORD share_all =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring target_path;
std::wstring temp_path;
// The input's identity, read as it opened; valid only for a file on a disk.
BY_HANDLE_FILE_INFORMATION input_info{};
bool input_on_disk = false;
// What the console control handler may read: set only while the temporary
// file exists.
const wchar_t* volatile pending_temp = nullptr;

// Paths arrive as UTF-8 (main_windows.cpp sees to that); the file functions
// that take any name the file system can hold are the wide ones.
std::wstring widen(const char* text)
{
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (length <= 1) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], length);
  wide.resize(static_cast<std::size_t>(length) - 1);
  return wide;
}

HANDLE handle_of(std::FILE* stream)
{
  return reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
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
        handle, &path[0], static_cast<DWORD>(path.size()),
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

BOOL WINAPI remove_temp_on_break(DWORD)
{
  const wchar_t* temp = pending_temp;
  if (temp != nullptr) ::DeleteFileW(temp);
  return FALSE;  // and let the process end as it would have
}

HANDLE create_temp_beside(const std::wstring& target)
{
  const std::wstring prefix = directory_prefix(target);
  LARGE_INTEGER now{};
  ::QueryPerformanceCounter(&now);
  std::uint64_t seed = static_cast<std::uint64_t>(now.QuadPart) ^
                       (std::uint64_t{::GetCurrentProcessId()} << 20);
  for (int attempt = 0; attempt < max_name_tries; ++attempt) {
    char name[temp_name_size];
    next_temp_name(seed, name);
    temp_path = prefix;
    temp_path.append(name, name + sizeof name - 1);  // ASCII: widens as is
    // Shared for deletion, so the break handler can remove it while open.
    const HANDLE handle =
        ::CreateFileW(temp_path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE,
                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

// Windows has no signals that a write could raise.
void prepare_run() {}

std::FILE* open_input(const char* path)
{
  std::FILE* stream = ::_wfopen(widen(path).c_str(), L"rb");
  if (stream == nullptr) return nullptr;
  const HANDLE handle = handle_of(stream);
  // A directory has no bytes to give, whatever the C runtime makes of it.
  if (::GetFileType(handle) == FILE_TYPE_DISK &&
      (!::GetFileInformationByHandle(handle, &input_info) ||
       (input_info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
    std::fclose(stream);
    return nullptr;
  }
  input_on_disk = ::GetFileType(handle) == FILE_TYPE_DISK;
  return stream;
}

bool is_input_file(const char* path)
{
  BY_HANDLE_FILE_INFORMATION path_info{};
  if (!input_on_disk) return false;
  // No access asked for: the identity can be read even while another
  // program holds the file.
  const HANDLE handle =
      ::CreateFileW(widen(path).c_str(), 0, share_all, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool same =
      disk_file_info(handle, path_info) &&
      input_info.dwVolumeSerialNumber == path_info.dwVolumeSerialNumber &&
      input_info.nFileIndexHigh == path_info.nFileIndexHigh &&
      input_info.nFileIndexLow == path_info.nFileIndexLow;
  ::CloseHandle(handle);
  return same;
}

// Only a file on a disk that is to be replaced, opened for reading alone.
bool output_replaces_tim()
{
  if (pending_temp == nullptr) return false;
  const HANDLE handle =
      ::CreateFileW(target_path.c_str(), GENERIC_READ, share_all, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  unsigned char first[4];
  DWORD got = 0;
  const bool tim = ::GetFileType(handle) == FILE_TYPE_DISK &&
                   ::ReadFile(handle, first, sizeof first, &got, nullptr) &&
                   got == sizeof first &&
                   le32_at(first) == static_cast<std::uint32_t>(tim_identifier);
  ::CloseHandle(handle);
  return tim;
}

std::FILE* open_output(const char* path)
{
  target_path = widen(path);
  // Opened for writing only to learn what stands there; nothing is changed.
  const HANDLE existing =
      ::CreateFileW(target_path.c_str(), GENERIC_WRITE, share_all, nullptr,
                    OPEN_EXISTING, 0, nullptr);
  const DWORD open_error =
      existing == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
  if (existing != INVALID_HANDLE_VALUE) {
    const DWORD type = ::GetFileType(existing);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool read_only =
        !::GetFileInformationByHandle(existing, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    const std::wstring final_path = final_path_of(existing);
    ::CloseHandle(existing);
    // NUL, CON and the like have no contents to protect.
    if (type != FILE_TYPE_DISK) return ::_wfopen(target_path.c_str(), L"wb");
    // Moving a file over it would get round the read-only attribute, which
    // an administrator's write access (and root's under Wine) would not stop.
    if (read_only) return nullptr;
    if (!final_path.empty()) target_path = final_path;
  } else if (open_error == ERROR_SHARING_VIOLATION) {
    // Another program holds it: the move at the end fails and says so, and
    // the file keeps its bytes.
    constexpr DWORD unwritable =
        FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY;
    const DWORD attributes = ::GetFileAttributesW(target_path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & unwritable) != 0)
      return nullptr;
  } else if (open_error != ERROR_FILE_NOT_FOUND ||
             ::GetFileAttributesW(target_path.c_str()) !=
                 INVALID_FILE_ATTRIBUTES) {
    // A directory, a missing directory, a file without write access; or
    // a link that leads nowhere, which a move would replace by a file.
    return nullptr;
  }

  ::SetConsoleCtrlHandler(remove_temp_on_break, TRUE);
  const HANDLE handle = create_temp_beside(target_path);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  pending_temp = temp_path.c_str();
  const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle),
                                   _O_WRONLY | _O_BINARY);
  std::FILE* stream = fd < 0 ? nullptr : ::_fdopen(fd, "wb");
  if (stream == nullptr) {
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

void reserve_output(std::FILE*, std::uint64_t) {}

// The temporary is made with the output's checks, before the input is read.
bool start_output_text(std::FILE*) { return true; }

bool commit_output()
{
  if (pending_temp == nullptr) return true;
  // A rename within the directory: atomic, and never a copy.
  if (!::MoveFileExW(temp_path.c_str(), target_path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return false;
  pending_temp = nullptr;
  return true;
}

void discard_output()
{
  if (pending_temp == nullptr) return;
  ::DeleteFileW(temp_path.c_str());
  pending_temp = nullptr;
}
