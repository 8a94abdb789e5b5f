#ifndef FLEET_CORE_EXPORT_URL_H
#define FLEET_CORE_EXPORT_URL_H

#include "LineProtocol.h"
#include "MeterAddress.h"

#include <string>
#include <string_view>

/// Where readings are exported to: "http://USER:PASSWORD@HOST:PORT/write?precision=ms".
struct ExportUrl {
    MeterAddress address; ///< port 80 if it is left out
    std::string target;   ///< "/write?precision=ms"
    std::string user;     ///< decoded; with hasPassword unset a token
    std::string password;
    bool hasPassword = false;
    LineTime time = LineTime::nanoseconds; ///< that the receiver takes times for
};

/// What is wrong with it, in words that follow "url"; "" if nothing is.
std::string ExportUrl_parse(std::string_view text, ExportUrl& url);

#endif
