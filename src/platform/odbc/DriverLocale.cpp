#include "platform/odbc/DriverLocale.h"

#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <string>

namespace tq::odbc {
namespace {

// Always present on Debian (libc-bin), whatever locales are installed.
constexpr const char* kUtf8Locale = "C.UTF-8";

bool IsUtf8(const char* codeset) {
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// The character set of the locale that the environment names for LC_CTYPE, as a driver that
// calls setlocale(LC_CTYPE, "") sees it; the process's own setting is left as it was.
bool EnvironmentIsUtf8() {
    locale_t loc = newlocale(LC_CTYPE_MASK, "", locale_t(0));
    if (!loc) // names a locale that is not installed: the C library falls back to C
        return false;
    const bool utf8 = IsUtf8(nl_langinfo_l(CODESET, loc));
    freelocale(loc);
    return utf8;
}

void MakeUtf8() {
    if (EnvironmentIsUtf8())
        return;
    // LC_ALL wins over every category variable: hand its value to the categories it stood
    // for (those not named on their own would have taken it), then let it go.
    if (const char* all = std::getenv("LC_ALL"); all && *all) {
        static const char* const categories[] = {
            "LC_COLLATE", "LC_MESSAGES", "LC_MONETARY",       "LC_NUMERIC",
            "LC_TIME",    "LC_ADDRESS",  "LC_IDENTIFICATION", "LC_MEASUREMENT",
            "LC_NAME",    "LC_PAPER",    "LC_TELEPHONE"};
        const std::string value = all;
        for (const char* c : categories)
            setenv(c, value.c_str(), 1);
        unsetenv("LC_ALL");
    }
    setenv("LC_CTYPE", kUtf8Locale, 1);
    setlocale(LC_CTYPE, kUtf8Locale);
}

} // namespace

void UseUtf8CharacterSet() {
    static const bool done = (MakeUtf8(), true);
    (void)done;
}

} // namespace tq::odbc
