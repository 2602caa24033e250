#include <string>

#include <gtest/gtest.h>

#include "support/CliRun.h"
#include "support/TempDir.h"

// The window shows a CR inside a record's line as a mark, so that the line
// stays one line; previsions-cli writes the record's bytes as they are, for
// the scripts that read them.
TEST(RecordBytesTest, CodesHoldingACrAreWrittenAsTheyAre) {
    const TTempDir folder;
    folder.Write("mars.dbf", "1 12 80 5 12.5 18.0 7.5 n\r fa s\r 0.0 2.5\n");
    const TCliRun run =
        RunCliCommand({"--dir", folder.Path().string(), "--decimal-separator", ".", "month=mars", "load", "next"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "1:12:80:5:12.5:18:7.5:1n\r:1fa:1s\r:2.5\n0;0;0\n");
}
