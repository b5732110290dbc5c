#pragma once

#include <QString>

// Addresses as they may be shown in the log, a progress line or a mail: the secrets that users put in them
// stay out.

// The URL as it may be shown: without its user name and password. Users type passwords with "/", "?", "#" or
// "@" unencoded, so everything between "://" and the last "@" goes, whether or not the URL parses.
QString URLWithoutUserInfo(const QString& url);

// Whether a query parameter of this name carries a secret: the name, percent-decoded and in any letter case,
// ends in "key", "token", "password", "passwd", "pass", "auth" or "secret" ("apikey", "api_key",
// "access_token", "X-Auth" too).
bool IsSecretParameterName(const QString& name);

// The URL without its user information (as URLWithoutUserInfo), and with the value of every parameter of its
// query or fragment whose name carries a secret shown as MaskedValue: "...?apikey=****&days=7".
QString MaskedURL(const QString& url);

// The text with every URL in it masked as MaskedURL does. A URL begins with its scheme and "://" and ends
// at a blank, a quote, "<" or ">". Text without "://" is returned as it is, at the cost of one search.
QString TextWithMaskedURLs(const QString& text);

inline constexpr const char* MaskedValue = "****";
