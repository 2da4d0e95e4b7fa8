/*
 * Checks which cookies a CookieMirror puts into the Cookie header for an address at a given time.
 * Additions and removals are fed in as the engine would report them, and the header text shows the
 * result, order included. A domain with a leading dot covers subdomains, one without it only its
 * own host. Cookies stored before the run are passed along with the question, and the mirror's own
 * record of changes decides which of them still count.
 */
#include <QTimeZone>
#include <gtest/gtest.h>

#include "platform/engine/cookie_mirror.h"

namespace {

// A fixed time makes the expiry cases exact. It must stay above the table of cases, whose
// initialisers use it: globals of one source file are initialised in the order they are written.
const QDateTime Now(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc());

QNetworkCookie cookie(const char* name, const char* value, const QString& domain, const QString& path = "/",
                      bool secure = false, const QDateTime& expires = {})
{
    QNetworkCookie c(name, value);
    c.setDomain(domain);
    c.setPath(path);
    c.setSecure(secure);
    // Without a valid date the cookie stays a session cookie, which has no expiry to compare with
    // the time.
    if (expires.isValid())
        c.setExpirationDate(expires);
    return c;
}

struct HeaderCase {
    const char* name;
    QNetworkCookie stored;
    const char* address;
    const char* expected;
};

class CookieHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

// Each case gets a mirror of its own with a single cookie, so the header is either that cookie or
// empty.
TEST_P(CookieHeaderTest, SendsOnlyWhatABrowserSends)
{
    CookieMirror mirror;
    mirror.add(GetParam().stored);
    EXPECT_EQ(mirror.cookieHeader(QUrl(QString::fromLatin1(GetParam().address)), Now).toStdString(),
              GetParam().expected);
}

// Some pairs mark the borders. Path /docs covers /docs and /docs/x but not /docsx, as a match must
// end at a slash. A cookie expiring one second after the given time is sent, one expiring exactly
// then is not. A port in the address plays no part, and a cookie without a name is sent as its
// bare value, with no equals sign.
const HeaderCase HeaderCases[] = {
    {"HostOnlyOnItsHost", cookie("a", "1", "example.com"), "http://example.com/x", "a=1"},
    {"HostOnlyHostIsCaseFree", cookie("a", "1", "example.com"), "http://EXAMPLE.com/", "a=1"},
    {"HostOnlyNotOnSubdomain", cookie("a", "1", "example.com"), "http://www.example.com/", ""},
    {"DomainOnItself", cookie("a", "1", ".example.com"), "http://example.com/", "a=1"},
    {"DomainOnSubdomain", cookie("a", "1", ".example.com"), "http://a.b.example.com/", "a=1"},
    {"DomainNotOnLookalike", cookie("a", "1", ".example.com"), "http://badexample.com/", ""},
    {"DomainNotOnParent", cookie("a", "1", ".www.example.com"), "http://example.com/", ""},
    {"IpHost", cookie("a", "1", "127.0.0.1"), "http://127.0.0.1:8080/f", "a=1"},
    {"IpOtherHost", cookie("a", "1", "127.0.0.1"), "http://127.0.0.2/", ""},
    {"Ipv6Host", cookie("a", "1", "[::1]"), "http://[::1]:81/", "a=1"},
    {"PathPrefixAtSlash", cookie("a", "1", "h.org", "/docs"), "http://h.org/docs/x", "a=1"},
    {"PathExact", cookie("a", "1", "h.org", "/docs"), "http://h.org/docs", "a=1"},
    {"PathNotMidSegment", cookie("a", "1", "h.org", "/docs"), "http://h.org/docsx", ""},
    {"PathWithSlashPrefix", cookie("a", "1", "h.org", "/docs/"), "http://h.org/docs/a", "a=1"},
    {"PathOutside", cookie("a", "1", "h.org", "/docs"), "http://h.org/", ""},
    {"EmptyRequestPathIsRoot", cookie("a", "1", "h.org", "/"), "http://h.org", "a=1"},
    {"SecureOnHttps", cookie("a", "1", "h.org", "/", true), "https://h.org/", "a=1"},
    {"SecureNotOnHttp", cookie("a", "1", "h.org", "/", true), "http://h.org/", ""},
    {"NotExpired", cookie("a", "1", "h.org", "/", false, Now.addSecs(1)), "http://h.org/", "a=1"},
    {"Expired", cookie("a", "1", "h.org", "/", false, Now.addSecs(-1)), "http://h.org/", ""},
    {"ExpiresNow", cookie("a", "1", "h.org", "/", false, Now), "http://h.org/", ""},
    {"NoHost", cookie("a", "1", "h.org"), "data:text/plain,x", ""},
    {"EmptyDomainMatchesNothing", cookie("a", "1", ""), "http://h.org/", ""},
    {"NamelessCookie", cookie("", "token", "h.org"), "http://h.org/", "token"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CookieHeaderTest, ::testing::ValuesIn(HeaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CookieMirrorTest, LongerPathsFirstThenInOrderAdded)
{
    CookieMirror mirror;
    mirror.add(cookie("root1", "1", "h.org", "/"));
    mirror.add(cookie("deep", "2", "h.org", "/a/b"));
    mirror.add(cookie("root2", "3", ".h.org", "/"));
    mirror.add(cookie("mid", "4", "h.org", "/a"));
    // The path lengths decide first: /a/b, then /a, then the two at the root. Those two tie, so
    // they keep the order in which they were added, though one is for the host and one for the
    // domain.
    EXPECT_EQ(mirror.cookieHeader(QUrl("http://h.org/a/b/c"), Now), "deep=2; mid=4; root1=1; root2=3");
}

TEST(CookieMirrorTest, SameNameDomainAndPathIsReplacedInPlace)
{
    CookieMirror mirror;
    mirror.add(cookie("a", "1", "h.org"));
    mirror.add(cookie("b", "2", "h.org"));
    mirror.add(cookie("a", "9", "h.org"));
    EXPECT_EQ(mirror.size(), 2);
    // The new value takes the old one's place at the front; removing and adding again would have
    // put it after b.
    EXPECT_EQ(mirror.cookieHeader(QUrl("http://h.org/"), Now), "a=9; b=2");
}

TEST(CookieMirrorTest, SameNameOnOtherDomainOrPathIsAnotherCookie)
{
    CookieMirror mirror;
    mirror.add(cookie("a", "1", "h.org"));
    mirror.add(cookie("a", "2", ".h.org"));
    mirror.add(cookie("a", "3", "h.org", "/x"));
    EXPECT_EQ(mirror.size(), 3);
    EXPECT_EQ(mirror.cookieHeader(QUrl("http://h.org/x"), Now), "a=3; a=1; a=2");
}

TEST(CookieMirrorTest, RemoveTakesOnlyTheSameCookie)
{
    CookieMirror mirror;
    mirror.add(cookie("a", "1", "h.org"));
    mirror.add(cookie("a", "2", ".h.org"));
    // The value differs from the stored one, as name, domain and path alone identify a cookie. The
    // one for .h.org has another domain and stays.
    mirror.remove(cookie("a", "whatever", "h.org"));
    EXPECT_EQ(mirror.cookieHeader(QUrl("http://h.org/"), Now), "a=2");
    mirror.remove(cookie("missing", "", "h.org"));
    EXPECT_EQ(mirror.size(), 1);
    mirror.clear();
    EXPECT_EQ(mirror.size(), 0);
}

// Qt 6.11 reports a cookie that a page sets again unchanged as two removals
// of it and no addition; the engine still sends it. A real removal is one
// report, a changed value a removal and an addition.
TEST(CookieMirrorTest, TheSameCookieRemovedTwiceInARowWasSetAgainAndStaysInItsPlace)
{
    const QNetworkCookie a = cookie("a", "1", "h.org");
    const QNetworkCookie b = cookie("b", "2", "h.org");
    const QNetworkCookie changed = cookie("a", "3", "h.org");
    // Only two removals of the same cookie directly after each other restore it. A removal of
    // another cookie or an addition in between breaks the pair, so the second removal is then a
    // real one. The changed case ends as "b=2; a=3", because an addition after a removal goes to
    // the end.
    const struct {
        const char* name;
        std::vector<std::pair<bool, QNetworkCookie>> reports; // true: added
        const char* header;
    } cases[] = {
        {"set again unchanged", {{false, a}, {false, a}}, "a=1; b=2"},
        {"removed", {{false, a}}, "b=2"},
        {"changed", {{false, a}, {true, changed}}, "b=2; a=3"},
        {"removed, then another removed", {{false, a}, {false, b}}, ""},
        {"removed twice with an addition between", {{false, a}, {true, changed}, {false, changed}}, "b=2"},
        {"the other one set again unchanged", {{false, b}, {false, b}}, "a=1; b=2"},
    };
    for (const auto& c : cases) {
        CookieMirror mirror;
        mirror.add(a);
        mirror.add(b);
        for (const auto& [added, reported] : c.reports)
            added ? mirror.add(reported) : mirror.remove(reported);
        EXPECT_EQ(mirror.cookieHeader(QUrl("http://h.org/"), Now), c.header) << c.name;
    }
    // A stored cookie set again unchanged keeps counting.
    CookieMirror mirror;
    // The mirror never held this cookie, so the pair of removals must undo its own effect on the
    // stored list: the first hides the stored cookie, the second lets it count again.
    mirror.remove(a);
    mirror.remove(a);
    EXPECT_EQ(mirror.cookieHeader(QUrl("http://h.org/"), Now, {a}), "a=1");
}

TEST(CookieMirrorTest, StoredCookiesCountUnlessTheRunChangedOrRemovedThemOrEmptiedTheStore)
{
    const std::vector<QNetworkCookie> stored{cookie("session", "old", "h.org"), cookie("gone", "1", "h.org"),
                                             cookie("kept", "1", "h.org")};
    CookieMirror mirror;
    EXPECT_EQ(mirror.cookieHeader(QUrl("http://h.org/"), Now, stored), "session=old; gone=1; kept=1");

    mirror.add(cookie("session", "new", "h.org"));
    mirror.remove(cookie("gone", "", "h.org"));
    // Stored cookies that still count come first, then those of the run. The old session value is
    // overridden and the removed cookie is hidden, although both are still in the list passed in.
    EXPECT_EQ(mirror.cookieHeader(QUrl("http://h.org/"), Now, stored), "kept=1; session=new");
    // Set again after its removal, the run's value counts.
    mirror.add(cookie("gone", "2", "h.org"));
    EXPECT_EQ(mirror.cookieHeader(QUrl("http://h.org/"), Now, stored), "kept=1; session=new; gone=2");
    EXPECT_EQ(mirror.cookieHeader(QUrl("http://other.org/"), Now, stored), "");

    // The same stored list is passed once more but no longer counts; cookies added during the run
    // remain.
    mirror.forgetStored();
    EXPECT_EQ(mirror.cookieHeader(QUrl("http://h.org/"), Now, stored), "session=new; gone=2");
}

} // namespace
