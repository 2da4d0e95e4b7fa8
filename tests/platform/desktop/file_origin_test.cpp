#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/desktop/file_origin.h"

// Where the marks cannot be kept the call says so and nothing else happens;
// the file system cases with attributes are in the download tests.
TEST(FileOrigin, RefusedWhereNoAttributeCanBeKept)
{
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const QUrl origin(QStringLiteral("http://127.0.0.1/file.bin"));
    EXPECT_FALSE(WriteFileOrigin(pipeEnds[1], origin, QUrl()));
    EXPECT_FALSE(WriteFileOrigin(-1, origin, QUrl()));
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}
