#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "calibration/store.h"
#include "environment.h"
#include "fakes.h"
#include "storage/storage.h"

namespace {

using calibration::completed_coords_path;
using calibration::load_global_variables_from_file;
using std::nullopt;
using Values = std::vector<std::optional<std::string>>;  // X3, Y3, colour6, X4, Y4, colour8

Values loaded() {
    using namespace calibration;
    return {targetX3, targetY3, collectColor6, targetX4, targetY4, collectColor8};
}

class StoreTest : public fakes::FakeServicesTest {};

struct LoadCase {
    const char* name;
    const char* content;
    bool fails;
    Values expected;
};

TEST_F(StoreTest, LoadFollowsTheLineRules) {
    const LoadCase cases[] = {
        {"complete file", "targetX3=10\r\ntargetY3=20\r\ncollectColor5=(1, 2, 3)\r\ncollectColor6=(4, 5, 6)\r\n"
                          "targetX4=30\r\ntargetY4=40\r\ncollectColor7=(7, 8, 9)\r\ncollectColor8=(0, 0, 0)\r\n",
         false, {"10", "20", "(4, 5, 6)", "30", "40", "(0, 0, 0)"}},
        {"empty file", "", false, {nullopt, nullopt, nullopt, nullopt, nullopt, nullopt}},
        {"lone LF line ends", "targetX3=1\ntargetY3=2\n", false, {"1", "2", nullopt, nullopt, nullopt, nullopt}},
        {"lone CR line ends", "targetX3=1\rtargetY3=2", false, {"1", "2", nullopt, nullopt, nullopt, nullopt}},
        {"duplicate keys, last wins", "targetX4=1\r\ntargetX4=2\r\n", false,
         {nullopt, nullopt, nullopt, "2", nullopt, nullopt}},
        {"key in other capitals is ignored", "TargetX3=5\r\n", false,
         {nullopt, nullopt, nullopt, nullopt, nullopt, nullopt}},
        {"blank before = makes the key unknown", "targetX3 =5\r\n", false,
         {nullopt, nullopt, nullopt, nullopt, nullopt, nullopt}},
        {"blank after = stays in the value", "targetX3= 5\r\n", false,
         {" 5", nullopt, nullopt, nullopt, nullopt, nullopt}},
        {"blanks at the ends are removed", "  \ttargetY3=7  \r\n", false,
         {nullopt, "7", nullopt, nullopt, nullopt, nullopt}},
        {"negative coordinate", "targetX3=-1280\r\n", false, {"-1280", nullopt, nullopt, nullopt, nullopt, nullopt}},
        {"not a number loads as text", "targetY4=abc\r\n", false, {nullopt, nullopt, nullopt, nullopt, "abc", nullopt}},
        {"empty value", "targetX3=\r\n", false, {"", nullopt, nullopt, nullopt, nullopt, nullopt}},
        {"blank line in the middle", "targetX3=1\r\n\r\ntargetY3=2\r\n", true, {"1", nullopt, nullopt, nullopt, nullopt, nullopt}},
        {"extra empty line at the end", "targetX3=1\r\n\r\n", true, {"1", nullopt, nullopt, nullopt, nullopt, nullopt}},
        {"two equals signs", "targetX3=1=2\r\n", true, {nullopt, nullopt, nullopt, nullopt, nullopt, nullopt}},
        {"line without equals", "targetX3\r\n", true, {nullopt, nullopt, nullopt, nullopt, nullopt, nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto* value : {&calibration::targetX3, &calibration::targetY3, &calibration::collectColor6,
                            &calibration::targetX4, &calibration::targetY4, &calibration::collectColor8}) {
            value->reset();
        }
        writeFinishedFile(c.content);
        if (c.fails) {
            EXPECT_THROW(load_global_variables_from_file(completed_coords_path()), std::runtime_error);
        } else {
            EXPECT_NO_THROW(load_global_variables_from_file(completed_coords_path()));
        }
        EXPECT_EQ(loaded(), c.expected);
    }
}

// The writes of one guided setup, call by call, and the finished file they give.
void writeTheWorkingFile() {
    using namespace calibration;
    startCoordsFile({{"targetX3", "10"}, {"targetY3", "-20"}, {"collectColor5", "(1, 2, 3)"}});
    appendCoordsFile({{"collectColor6", "(4, 5, 6)"}});
    appendCoordsFile({{"targetX4", "30"}, {"targetY4", "40"}, {"collectColor7", "(7, 8, 9)"}});
    appendCoordsFile({{"collectColor8", "(0, 0, 0)"}});
}
const char* const kFinishedFile =
    "targetX3=10\r\ntargetY3=-20\r\ncollectColor5=(1, 2, 3)\r\ncollectColor6=(4, 5, 6)\r\n"
    "targetX4=30\r\ntargetY4=40\r\ncollectColor7=(7, 8, 9)\r\ncollectColor8=(0, 0, 0)\r\n";

TEST_F(StoreTest, AGuidedSetupWritesTheEightLinesWithCrLf) {
    using namespace calibration;
    writeTheWorkingFile();
    EXPECT_FALSE(coordsFileExists());
    completeCoordsFile();

    EXPECT_TRUE(coordsFileExists());
    EXPECT_FALSE(std::filesystem::exists(creating_coords_path()));
    EXPECT_EQ(readFile(completed_coords_path()), kFinishedFile);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dataDir()), {}), 1) << "no file left beside it";
}

TEST_F(StoreTest, StartEmptiesAWorkingFileLeftBehind) {
    using namespace calibration;
    startCoordsFile({{"targetX3", "1"}, {"targetY3", "2"}, {"collectColor5", "(1, 1, 1)"}});
    appendCoordsFile({{"collectColor6", "(2, 2, 2)"}});
    startCoordsFile({{"targetX3", "5"}});
    EXPECT_EQ(readFile(creating_coords_path()), "targetX3=5\r\n");
}

TEST_F(StoreTest, AFinishedFileStaysAsItWasUntilACompleteOneReplacesIt) {
    using namespace calibration;
    writeFinishedFile("targetX3=1\r\n");
    writeTheWorkingFile();
    EXPECT_EQ(readFile(completed_coords_path()), "targetX3=1\r\n");
    completeCoordsFile();
    EXPECT_EQ(readFile(completed_coords_path()), kFinishedFile);
}

TEST_F(StoreTest, CompletionThatFailsLeavesTheFinishedFileWhole) {
    writeFinishedFile("targetX3=1\r\n");
    EXPECT_ANY_THROW(calibration::completeCoordsFile());  // there is no working file
    EXPECT_EQ(readFile(completed_coords_path()), "targetX3=1\r\n");
}

TEST_F(StoreTest, AWholeFileWriteThatFailsLeavesNoFileOfItsOwn) {
    // A directory in the file's place: the rename over it fails.
    const auto path = dataDir() / "ClerivoIcon.ico";
    std::filesystem::create_directories(path / "inside");
    EXPECT_THROW(storage::writeWholeFile(path, "icon bytes"), std::runtime_error);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dataDir())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"ClerivoIcon.ico"});
    EXPECT_TRUE(std::filesystem::is_directory(path / "inside"));
}

TEST_F(StoreTest, RemoveDeletesOnlyTheFinishedFile) {
    calibration::startCoordsFile({{"targetX3", "1"}});
    writeFinishedFile("targetX3=1\r\n");
    calibration::removeCoordsFile();
    EXPECT_FALSE(calibration::coordsFileExists());
    EXPECT_TRUE(std::filesystem::exists(calibration::creating_coords_path()));
}

class DataDirectoryTest : public fakes::FakeServicesTest {
protected:
    std::filesystem::path scratch = dataDir().parent_path() / "scratch";
    void SetUp() override {
        std::filesystem::remove_all(scratch);
        std::filesystem::create_directories(scratch);
    }
    void TearDown() override {
        std::filesystem::current_path(std::filesystem::temp_directory_path());
        std::filesystem::remove_all(scratch);
    }
};

TEST_F(DataDirectoryTest, UnsetOrEmptyLocalAppDataMeansTheHomeDirectory) {
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "LOCALAPPDATA empty" : "LOCALAPPDATA unset");
        if (empty && !fakes::kEmptyVariablesExist) continue;  // no variable can be set and empty here
        if (empty) {
            fakes::setEnv("LOCALAPPDATA", "");
        } else {
            fakes::unsetEnv("LOCALAPPDATA");
        }
        // Started from another directory, which must stay untouched.
        std::filesystem::create_directories(scratch / "started-here");
        std::filesystem::current_path(scratch / "started-here");
        const auto saved = fakes::getEnv(fakes::kHomeVariable).value_or("");
        fakes::setEnv(fakes::kHomeVariable, scratch);
        auto dir = storage::SCRIPT_DIR();
        fakes::setEnv(fakes::kHomeVariable, saved);
        EXPECT_EQ(dir, scratch / "Clerivo");
        EXPECT_TRUE(std::filesystem::is_directory(dir));
        EXPECT_TRUE(std::filesystem::is_empty(scratch / "started-here"));
    }
}

TEST_F(DataDirectoryTest, AMissingLocalAppDataIsCreatedWithIt) {
    fakes::setEnv("LOCALAPPDATA", scratch / "a" / "b");
    EXPECT_EQ(storage::SCRIPT_DIR(), scratch / "a" / "b" / "Clerivo");
    EXPECT_TRUE(std::filesystem::is_directory(scratch / "a" / "b" / "Clerivo"));
}

TEST_F(DataDirectoryTest, AFileNamedClerivoMakesEveryOperationFail) {
    fakes::setEnv("LOCALAPPDATA", scratch);
    std::ofstream(scratch / "Clerivo") << "not a directory";
    EXPECT_THROW(storage::SCRIPT_DIR(), std::runtime_error);
    EXPECT_ANY_THROW(calibration::startCoordsFile({{"targetX3", "1"}}));
    EXPECT_ANY_THROW(calibration::coordsFileExists());
}

TEST(WholeNumber, AcceptsOnlyOptionalBlanksSignAndDigits) {
    const std::pair<const char*, int> good[] = {{"12", 12}, {" 12", 12}, {"-3", -3}, {"+4", 4}, {"0", 0}, {"007", 7}};
    for (auto [text, value] : good) EXPECT_EQ(calibration::wholeNumber(std::string(text), "v"), value) << text;
    for (const char* text : {"", " ", "-", "1.5", "12abc", "0x10", "1e3", "- 3", "99999999999"}) {
        EXPECT_THROW(calibration::wholeNumber(std::string(text), "v"), std::invalid_argument) << text;
    }
    EXPECT_THROW(calibration::wholeNumber(std::nullopt, "v"), std::invalid_argument);
}

// The loaded text made into the watch's points and colours once: a point in the file's own
// form of a whole number, a colour that no pixel can show as none (its text kept), a hover
// colour that is missing as none; a value the watch could not run on fails, the first in order.
TEST_F(StoreTest, TheLoadedValuesBecomePointsAndColours) {
    const std::string base = "targetX3= 5\r\ntargetY3=-7\r\ncollectColor5=(1, 2, 3)\r\ncollectColor6=(4, 5, 6)\r\n"
                             "targetX4=+30\r\ntargetY4=40\r\ncollectColor8=(30,144,255)\r\n";
    writeFinishedFile(base);
    load_global_variables_from_file(completed_coords_path());
    const calibration::StoredValues stored = calibration::storedValues();
    EXPECT_EQ(stored.marker, (platform::Point{5, -7}));
    EXPECT_EQ(stored.markerAway.rgb, (platform::Rgb{4, 5, 6}));
    EXPECT_EQ(stored.markerAway.text, "(4, 5, 6)");
    EXPECT_EQ(stored.markerHover, (platform::Rgb{1, 2, 3}));
    EXPECT_EQ(stored.button, (platform::Point{30, 40}));
    EXPECT_EQ(stored.buttonAway.rgb, std::nullopt);
    EXPECT_EQ(stored.buttonAway.text, "(30,144,255)");
    EXPECT_EQ(stored.buttonHover, std::nullopt);

    const std::pair<const char*, const char*> failing[] = {
        {"targetY3=abc\r\ntargetX4=1.5\r\n", "targetY3 is not a whole number: \"abc\""},
        {"targetX4=1.5\r\n", "targetX4 is not a whole number: \"1.5\""},
        {"targetY4=\r\n", "targetY4 is not a whole number: \"\""},
    };
    for (auto [change, message] : failing) {
        writeFinishedFile(base + change);
        load_global_variables_from_file(completed_coords_path());
        try {
            calibration::storedValues();
            ADD_FAILURE() << "no failure for " << change;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
    calibration::collectColor6.reset();
    EXPECT_THROW(calibration::storedValues(), std::invalid_argument);
}

}  // namespace
