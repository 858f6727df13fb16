/*
 * Translates names between the program's UTF-8 and the system's UTF-16, and asks the system about
 * open handles. A name given as text is widened first and then prefixed according to its form,
 * while a name in a held directory is built from the path that the system reports for the handle.
 * Failures come back as an empty string or false, and nothing is kept between calls.
 */
#include "state/windows/system_path.h"

#include <cstring>
#include <cwctype>

namespace state::windows {

std::wstring wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  // The first call has no buffer and only measures; the second fills exactly that many units. With
  // the input's length given, no terminator is counted.
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0)
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n,
                        nullptr, nullptr);
  return out;
}

std::wstring system_path(std::string_view utf8) {
  std::wstring name = wide(utf8);
  // This has to come before the prefix is added: behind "\\?\" the system no longer takes "/" as a
  // separator.
  for (auto& c : name) {
    if (c == L'/') c = L'\\';
  }
  // Tested before the share form, which also starts with two backslashes: "\\?\C:\x" would
  // otherwise become "\\?\UNC\?\C:\x".
  if (name.rfind(L"\\\\?\\", 0) == 0 || name.rfind(L"\\\\.\\", 0) == 0) return name;
  const bool drive = name.size() >= 3 && name[1] == L':' && name[2] == L'\\';
  if (drive) return L"\\\\?\\" + name;
  if (name.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + name.substr(2);
  return name;
}

bool is_reserved_name(std::wstring_view name) {
  // The colon counts as a separator, so "C:NUL" is judged as "NUL".
  const auto sep = name.find_last_of(L"\\/:");
  if (sep != std::wstring_view::npos) name.remove_prefix(sep + 1);
  // The device is the part before the first dot, blanks at its end left out.
  name = name.substr(0, name.find(L'.'));
  while (!name.empty() && name.back() == L' ') name.remove_suffix(1);
  std::wstring base;
  for (const wchar_t c : name) base += static_cast<wchar_t>(std::towupper(c));
  if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL") return true;
  return base.size() == 4 && (base.rfind(L"COM", 0) == 0 || base.rfind(L"LPT", 0) == 0) &&
         base[3] >= L'1' && base[3] <= L'9';
}

std::wstring directory_path(int dir) {
  std::wstring out(32768, L'\0');
  const DWORD n =
      GetFinalPathNameByHandleW(handle_of(dir), out.data(), static_cast<DWORD>(out.size()),
                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  // On success n leaves out the terminator; when the buffer is too small, n is the size needed,
  // and the buffer holds no path.
  if (n == 0 || n >= out.size()) return {};
  out.resize(n);
  return out;
}

std::wstring path_in(int dir, const std::string& leaf) {
  std::wstring path = directory_path(dir);
  if (path.empty()) return {};
  // A drive's root already ends in a backslash, and behind "\\?\" a doubled one is not folded into
  // one.
  if (path.back() != L'\\') path += L'\\';
  return path + wide(leaf);
}

bool file_identity(HANDLE h, FileId& id) {
  FILE_ID_INFO info{};
  if (GetFileInformationByHandleEx(h, FileIdInfo, &info, sizeof info)) {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    static_assert(sizeof info.FileId.Identifier == 2 * sizeof low);
    std::memcpy(&low, info.FileId.Identifier, sizeof low);
    std::memcpy(&high, info.FileId.Identifier + sizeof low, sizeof high);
    id = {info.VolumeSerialNumber, low, high};
    return true;
  }
  BY_HANDLE_FILE_INFORMATION by{};
  if (!GetFileInformationByHandle(h, &by)) return false;
  // Widened before the shift, as shifting a 32-bit value by 32 is undefined: high 1 and low 2 give
  // 0x100000002.
  id = {by.dwVolumeSerialNumber, (std::uint64_t{by.nFileIndexHigh} << 32) | by.nFileIndexLow, 0};
  return true;
}

}  // namespace state::windows
