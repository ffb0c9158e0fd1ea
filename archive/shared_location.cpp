/*
 * Strips the password from a URL-like location while keeping everything else in order. A
 * "user:password" in the authority becomes "user", and any "password" query item is dropped; the
 * scheme, host, path, the remaining query items and the fragment stay as they were.
 */
#include "archive/shared_location.h"

#include <algorithm>
#include <cctype>

namespace orvek::archive {

namespace {
// Compares byte by byte, ignoring case; the cast to unsigned char keeps bytes above 127 valid
// input for tolower.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}
}  // namespace

std::string withoutPassword(std::string_view location) {
    const std::size_t schemeEnd = location.find("://");
    // Without "://" there is no authority to look in, so the text comes back unchanged.
    if (schemeEnd == std::string_view::npos) return std::string(location);
    const std::size_t authorityAt = schemeEnd + 3;
    const std::size_t authorityEnd = std::min(location.find_first_of("/?#", authorityAt), location.size());
    std::string_view authority = location.substr(authorityAt, authorityEnd - authorityAt);
    std::string out(location.substr(0, authorityAt));
    // The user part ends at the last '@': a password may hold one only
    // percent-encoded, but a careless one is still taken out whole.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view user = authority.substr(0, at);
        // The user is kept up to its first ':', so "u:pw@host" becomes "u@host".
        out += user.substr(0, user.find(':'));
        out += authority.substr(at);
    } else {
        out += authority;
    }
    std::string_view rest = location.substr(authorityEnd);
    const std::size_t queryAt = rest.find('?');
    if (queryAt == std::string_view::npos) return out + std::string(rest);
    out += rest.substr(0, queryAt);
    std::string_view query = rest.substr(queryAt + 1);
    std::string fragment;
    // The fragment is split off before the items, so a '#' can never stay inside the last item.
    if (const std::size_t hash = query.find('#'); hash != std::string_view::npos) {
        fragment = std::string(query.substr(hash));
        query = query.substr(0, hash);
    }
    std::string kept;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        // Empty items from "&&" are dropped too: "?a=1&&password=x&b" becomes "?a=1&b", and a
        // query holding only a password loses its '?'.
        if (item.empty() || startsWithNoCase(item, "password=") || item == "password") continue;
        kept += kept.empty() ? "?" : "&";
        kept += item;
    }
    return out + kept + fragment;
}

}  // namespace orvek::archive
