// The about dialog's pages travel inside Sparks.scr as resources (named after
// the file, "help.html" as HELP_HTML), so that Help works for a .scr copied
// on its own. A browser needs files: the first call writes them to a folder
// in the user's temporary folder, together, so that links between them hold.
#include <windows.h>

#include <cctype>
#include <string>

#include "platform/CarriedPages.h"
#include "sparks/Version.h"

namespace platform {
namespace {

const char* const carriedPages[] = {"help.html", "index.html"};

std::string resourceName(const std::string& page) {
    std::string name;
    for (const char c : page) name += c == '.' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

bool writePage(const std::string& folder, const char* page) {
    HRSRC found = FindResourceA(nullptr, resourceName(page).c_str(), MAKEINTRESOURCEA(10));  // RT_RCDATA
    HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = found ? SizeofResource(nullptr, found) : 0;
    if (!bytes || size == 0) return false;
    const std::string path = folder + "\\" + page;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool whole = WriteFile(file, bytes, size, &written, nullptr) && written == size;
    return CloseHandle(file) && whole;
}

std::string writeCarriedPages() {
    char temporary[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(sizeof temporary, temporary);
    if (length == 0 || length > MAX_PATH) return "";
    const std::string folder = std::string(temporary) + "Sparks-" + sparks::version::text + "-pages";
    if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return "";
    for (const char* page : carriedPages)
        if (!writePage(folder, page)) return "";
    return folder;
}

}  // namespace

std::string carriedPagesFolder() {
    static const std::string folder = writeCarriedPages();
    return folder;
}

}  // namespace platform
