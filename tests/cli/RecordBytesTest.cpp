#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/Cli.h"
#include "support/TempDir.h"

// The window shows a CR inside a record's line as a mark, so that the line
// stays one line; previsions-cli writes the record's bytes as they are, for
// the scripts that read them.
TEST(RecordBytesTest, CodesHoldingACrAreWrittenAsTheyAre) {
    const TTempDir folder;
    folder.Write("mars.dbf", "1 12 80 5 12.5 18.0 7.5 n\r fa s\r 0.0 2.5\n");
    std::ostringstream out;
    std::ostringstream err;
    const int status =
        RunCli({"--dir", folder.Path().string(), "--decimal-separator", ".", "month=mars", "load", "next"}, out, err);
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_EQ(out.str(), "1:12:80:5:12.5:18:7.5:1n\r:1fa:1s\r:2.5\n0;0;0\n");
}
