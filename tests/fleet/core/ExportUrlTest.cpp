#include "ExportUrl.h"

#include <gtest/gtest.h>

namespace {

ExportUrl parsed(const std::string& text) {
    ExportUrl url;
    EXPECT_EQ("", ExportUrl_parse(text, url)) << text;
    return url;
}

TEST(ExportUrl, HasHostPortAndTarget) {
    const ExportUrl url = parsed("http://tsdb.example:8428/write?db=fleet");
    EXPECT_EQ((MeterAddress{"tsdb.example", 8428}), url.address);
    EXPECT_EQ("/write?db=fleet", url.target);
    EXPECT_EQ("", url.user);
    EXPECT_FALSE(url.hasPassword);
    EXPECT_EQ((MeterAddress{"tsdb.example", 80}), parsed("http://tsdb.example/write").address);
    EXPECT_EQ((MeterAddress{"::1", 8086}), parsed("http://[::1]:8086/write").address);
    EXPECT_EQ((MeterAddress{"::1", 80}), parsed("http://[::1]/write").address);
    EXPECT_EQ("/", parsed("http://10.0.0.1").target);
    EXPECT_EQ("/?a=b", parsed("http://10.0.0.1?a=b").target);
}

TEST(ExportUrl, NamesThePrecision) {
    EXPECT_EQ(LineTime::nanoseconds, parsed("http://a/write").time);
    EXPECT_EQ(LineTime::nanoseconds, parsed("http://a/write?precision=ns").time);
    EXPECT_EQ(LineTime::nanoseconds, parsed("http://a/write?precision=n&db=x").time);
    EXPECT_EQ(LineTime::milliseconds, parsed("http://a/write?db=x&precision=ms").time);
    EXPECT_EQ(LineTime::milliseconds, parsed("http://a/write?precision=ms&db=x").time);
}

TEST(ExportUrl, HasAUserWithAPasswordOrAToken) {
    const ExportUrl user = parsed("http://fleet:a%40b%2fc@host:1/w");
    EXPECT_EQ("fleet", user.user);
    EXPECT_EQ("a@b/c", user.password);
    EXPECT_TRUE(user.hasPassword);
    EXPECT_EQ((MeterAddress{"host", 1}), user.address);
    const ExportUrl token = parsed("http://s3cret==@[::1]/w");
    EXPECT_EQ("s3cret==", token.user);
    EXPECT_FALSE(token.hasPassword);
}

TEST(ExportUrl, WhatIsWrongIsTold) {
    const struct {
        const char* text;
        const char* complaint;
    } cases[] = {
        {"ftp://a/", "must begin with http://"},
        {"https://a/", "must begin with http://: leave https to a relay on this computer, such as "
                       "Telegraf or vmagent"},
        {"http://", "must name a host, as in http://HOST[:PORT]/write"},
        {"http:///write", "must name a host, as in http://HOST[:PORT]/write"},
        {"http://a:99999/", "must name a host, as in http://HOST[:PORT]/write"},
        {"http://[::1/", "must name a host, as in http://HOST[:PORT]/write"},
        {"http://a/w b", "must be without blanks, and of ASCII characters"},
        {"http://a/\r\nX: y", "must be without blanks, and of ASCII characters"},
        {"http://u%zz@a/", "must have %XX for special characters of its user, password or token"},
        {"http://a/w?precision=s", "must have precision=ms, precision=ns or none"},
        {"http://a/w?precision=", "must have precision=ms, precision=ns or none"},
    };
    for (const auto& row : cases) {
        ExportUrl url;
        EXPECT_EQ(row.complaint, ExportUrl_parse(row.text, url)) << row.text;
    }
}

} // namespace
