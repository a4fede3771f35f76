#include "mswin/exception.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

TEST(ExceptionText, DefaultIsEmptyAndCopiesAreIndependent)
{
    EXPECT_STREQ(xtd::exception().what(), "");
    auto* first = new xtd::exception("broken");
    xtd::exception copy(*first);
    delete first;
    EXPECT_STREQ(copy.what(), "broken");
}

TEST(ExceptionText, Win32ErrorKeepsTheSystemLineEndAndTheLabel)
{
    const Win32Error e("CreateNamedPipe", ENOENT);
    EXPECT_EQ(std::string(e.what()),
              std::string("System error: ") + std::strerror(ENOENT) + "\r\n\nas a result of CreateNamedPipe");
}

TEST(ExceptionText, CodesWithoutAMessageGiveTheContextAlone)
{
    EXPECT_STREQ(Win32Error("", 0).what(), "\nas a result of ");
    EXPECT_STREQ(Win32Error("ReadFile (pipe, msg_size)", 987654).what(),
                 "\nas a result of ReadFile (pipe, msg_size)");
}

TEST(ExceptionText, ReadsErrnoWhenNoCodeIsGiven)
{
    errno = EACCES;
    const Win32Error e("RegOpenKeyEx");
    try {
        throw e;
    } catch (const xtd::exception& caught) {
        EXPECT_NE(std::string(caught.what()).find(std::strerror(EACCES)), std::string::npos);
    }
}
