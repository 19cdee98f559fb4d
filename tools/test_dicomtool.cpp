// dicomtool run as a script runs it: its lines against the core's ElementToText and the
// window's text rules, its attribute lines against the window's labels, its pictures against
// the core's, and its exit codes and messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "decoder/DICOMDecoder.h"
#include "tests/ByteBuilder.h"
#include "viewer/Unit1.h"
#include "viewer/ViewerText.h"

namespace {

// Joins the DICOM_TEST_DATA directory, fixed at build time, with a sample's name, which may hold a
// subfolder such as charset/.
std::string DataFile(const std::string& Name) { return std::string(DICOM_TEST_DATA) + "/" + Name; }

// One finished run of the tool: its exit code and everything it wrote to standard output and
// standard error.
struct TRun {
  int Exit = -1;
  std::string Out, Err;
};

// Starts the DICOMTOOL binary with these arguments and no shell, waits up to 60 seconds, and
// records a test failure if it has not finished by then.
TRun RunTool(const QStringList& Arguments) {
  QProcess Process;
  Process.start(QStringLiteral(DICOMTOOL), Arguments);
  EXPECT_TRUE(Process.waitForFinished(60000));
  TRun Run;
  // A crash gives -1, so it can never match the expected codes 0, 1 or 2.
  Run.Exit = Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1;
  Run.Out = Process.readAllStandardOutput().toStdString();
  Run.Err = Process.readAllStandardError().toStdString();
  return Run;
}

// Paths and expected text are UTF-8 std::strings; this turns them into QStrings for QProcess and
// the window.
QString Q(const std::string& Text) { return QString::fromStdString(Text); }

// The window's list, line by line, as UTF-8.
std::string CoreLines(const std::string& File) {
  TDICOMDecoder D;
  // Open must come before Decode; the element list read below is only filled by Decode.
  D.Open(File);
  D.Decode();
  std::string Out;
  // Built once from the decoded file and shared by every line, so each ElementLine call reuses the
  // same character-set state.
  const TElementCharacterSets Sets(D);
  for (int I = 0; I < D.ElementCount(); ++I)
    Out += ElementLine(D, D.Elements, Sets, I).toUtf8().toStdString() + "\n";
  return Out;
}

// The core's picture of a frame in a window, as an image of the same format the tool writes.
QImage CorePicture(const std::string& File, std::int32_t Frame, std::int32_t Low,
                   std::int32_t High) {
  TDICOMDecoder D;
  D.Open(File);
  D.Decode();
  // The frame is set on the decoder before DrawToGraphic, which draws only the current frame.
  D.Frame = Frame;
  TBitmap Bitmap;
  D.DrawToGraphic(Bitmap, Low, High);
  // The QImage only wraps the bitmap's bytes, with its row stride, and does not own them; copy()
  // makes it own its pixels before Bitmap is destroyed at the end of the function.
  return QImage(Bitmap.Bits().data(), Bitmap.Width(), Bitmap.Height(),
                static_cast<qsizetype>(Bitmap.BytesPerLine()), QImage::Format_RGB888)
      .copy();
}

// For each sample the tool, given only the file, must exit 0, write nothing to standard error, and
// print exactly the lines CoreLines builds.
const char* const Samples[] = {
    "ct_128_16bit_explicit_le.dcm",
    "mr_64_16bit_explicit_be.dcm",
    "cr_440_mono1_dataset_only_implicit_le.dcm",
    "mr_384_siemens_private_implicit_le.dcm",
    "rtplan_sequences_implicit_le.dcm",
    "private_sequence_undefined_length_implicit_le.dcm",
    "us_palette_8bit_explicit_le.dcm",
    // Text in character sets: Japanese by escape sequences, Arabic, and an item of its own set.
    "charset/chrH32.dcm",
    "charset/chrArab.dcm",
    "charset/chrSQEncoding.dcm",
};

TEST(DicomTool, PrintsTheWindowsElementLines) {
  for (const char* Name : Samples) {
    SCOPED_TRACE(Name);
    const TRun Run = RunTool({Q(DataFile(Name))});
    EXPECT_EQ(Run.Exit, 0);
    EXPECT_EQ(Run.Err, "");
    EXPECT_EQ(Run.Out, CoreLines(DataFile(Name)));
  }
}

TEST(DicomTool, PrintsTheWindowsAttributeLabels) {
  // Opens each file through the real window: ChooseFile returns the path, any message box fails
  // the test, and BitBtn1Click loads the file and fills the labels.
  for (const char* Name : {"mr_384_siemens_private_implicit_le.dcm", "charset/chrI2.dcm"}) {
    SCOPED_TRACE(Name);
    const std::string File = DataFile(Name);
    TForm1 Form;
    Form.ChooseFile = [&] { return Q(File); };
    Form.ShowMessageBox = [](auto, const QString&, const QString& Text) {
      ADD_FAILURE() << Text.toStdString();
    };
    Form.BitBtn1Click();
    // The tool must print these labels' texts in exactly this order, one per line.
    const QLabel* Labels[] = {
        Form.Label1,
        Form.Label2,
        Form.sdate,
        Form.stime,
        Form.iname,
        Form.NumberOfSlicesLab,
        Form.ImageNumberLab,
        Form.SeriesNumberLab,
        Form.SeriesStudyLab,
        Form.NumberOfFramesLab,
        Form.ImageIndexLab,
        Form.ImagePositionLab,
        Form.CardiacNumberOfImagesLab,
        Form.SpacingBetweenSlicesLab,
        Form.SliceLocationLab,
        Form.NumberOfTimeSlicesLab,
        Form.SliceThicknessLab,
        Form.ReferenceImageNumberLab,
    };
    std::string Expected;
    for (const QLabel* Label : Labels) Expected += Label->text().toUtf8().toStdString() + "\n";

    // With --attributes alone only the label lines are printed; the next check shows -a does the
    // same and -e adds the element lines before them.
    const TRun Run = RunTool({QStringLiteral("--attributes"), Q(File)});
    EXPECT_EQ(Run.Exit, 0);
    EXPECT_EQ(Run.Out, Expected);
    // With -e the element lines come first.
    EXPECT_EQ(RunTool({QStringLiteral("-a"), QStringLiteral("-e"), Q(File)}).Out,
              CoreLines(File) + Expected);
  }
}

// The name and IDs in the file's own characters, in UTF-8.
TEST(DicomTool, PrintsTextInTheFilesCharacterSet) {
  // With -A the output is name, tab, value lines; only the PatientName line is checked here, with
  // all three of its components converted to UTF-8.
  const TRun Run = RunTool({QStringLiteral("-A"), Q(DataFile("charset/chrH31.dcm"))});
  EXPECT_EQ(Run.Exit, 0);
  EXPECT_NE(Run.Out.find("PatientName\tYamada^Tarou=山田^太郎=やまだ^たろう\n"), std::string::npos)
      << Run.Out;
  const TRun Lines = RunTool({Q(DataFile("charset/chrX2.dcm"))});
  // The file's name line must appear among the default element lines, which start after a newline.
  EXPECT_NE(Lines.Out.find("\n(16,16)PN22Wang^XiaoDong=王^小东=\n"), std::string::npos)
      << Lines.Out;
}

TEST(DicomTool, AllAttributesNameEveryField) {
  const TRun Run =
      RunTool({QStringLiteral("--all-attributes"), Q(DataFile("mr_64_16bit_explicit_le.dcm"))});
  EXPECT_EQ(Run.Exit, 0);
  // Each search starts with a newline, so it matches a whole line and not the tail of another
  // field's name.
  EXPECT_NE(Run.Out.find("\nRows\t64\n"), std::string::npos) << Run.Out;
  EXPECT_NE(Run.Out.find("\nWindowCenter\t600\n"), std::string::npos) << Run.Out;
  EXPECT_NE(Run.Out.find("\nWindowWidth\t1600\n"), std::string::npos) << Run.Out;
}

// The picture written is the core's, pixel for pixel, in every window kind.
TEST(DicomTool, WritesTheCoresPicture) {
  // Frame, Low and High are passed to CorePicture exactly as given; Grey says whether the written
  // file must be one byte a pixel.
  struct TCase {
    const char* File;
    QStringList Options;
    std::int32_t Frame, Low, High;
    bool Grey;
  };
  // Low and High of 0 ask the core for its automatic window. The --file-window case derives its
  // window as 600 - 1600/2 = -200 to 600 + 1600/2 = 1400.
  const TCase Cases[] = {
      {"ct_128_16bit_explicit_le.dcm", {}, 0, 0, 0, true},
      {"cr_440_mono1_dataset_only_implicit_le.dcm", {}, 0, 0, 0, true},
      {"mr_64_10frames_explicit_le.dcm", {"--frame", "7"}, 7, 0, 0, true},
      {"mr_64_16bit_explicit_le.dcm", {"--window", "300", "900"}, 0, 300, 900, true},
      // WindowCenter 600, WindowWidth 1600, no rescale.
      {"mr_64_16bit_explicit_le.dcm", {"--file-window"}, 0, -200, 1400, true},
      {"us_rgb_8bit_explicit_le.dcm", {}, 0, 0, 0, false},
      {"us_palette_8bit_explicit_le.dcm", {}, 0, 0, 0, false},
  };
  QTemporaryDir Dir;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.File) + " " + C.Options.join(' ').toStdString());
    for (const char* Format : {"png", "pnm"}) {
      // Both formats reuse one output path per format, so each case overwrites the previous case's
      // file.
      const QString Out = Dir.filePath(QStringLiteral("out.") + QLatin1String(Format));
      QStringList Arguments = C.Options;
      Arguments << QStringLiteral("--") + QLatin1String(Format) << Out << Q(DataFile(C.File));
      const TRun Run = RunTool(Arguments);
      ASSERT_EQ(Run.Exit, 0) << Run.Err;
      EXPECT_EQ(Run.Out, "");
      // QImage picks the reader from the file's suffix, .png or .pnm.
      const QImage Written(Out);
      const QImage Expected = CorePicture(DataFile(C.File), C.Frame, C.Low, C.High);
      ASSERT_EQ(Written.size(), Expected.size());
      EXPECT_EQ(Written.format() == QImage::Format_Grayscale8, C.Grey);  // one byte a pixel
      // The written file is turned into RGB888 so that grey output can be compared with the core's
      // RGB bitmap pixel for pixel.
      EXPECT_TRUE(Written.convertToFormat(QImage::Format_RGB888) == Expected);
    }
  }
}

// The window's W key and --file-window read the file's window once, in the core: with a
// WindowWidth above 32767 (which the 16-bit WindowWidth field cannot hold) both draw the file's
// window through its rescale, the same picture.
TEST(DicomTool, FileWindowDrawsWhatTheWindowsWKeyDraws) {
  // Unsigned 16-bit samples; centre 30000 and width 40000 of values = 2 x stored - 1000, so
  // stored 5500 .. 25500.
  ByteBuilder B;
  B.Preamble().Meta("1.2.840.10008.1.2.1");
  // Each DS value is padded with a trailing space to an even length.
  B.Explicit(0x0028, 0x1050, "DS", "30000 ").Explicit(0x0028, 0x1051, "DS", "40000 ");
  B.Explicit(0x0028, 0x1052, "DS", "-1000 ").Explicit(0x0028, 0x1053, "DS", "2 ");
  B.ExplicitUS(0x0028, 0x0010, 2).ExplicitUS(0x0028, 0x0011, 2).ExplicitUS(0x0028, 0x0100, 16);
  // A 2 x 2 picture: the OW length of 8 holds four 16-bit samples, 0, 10000, 20000 and 30000.
  B.ExplicitHeader(0x7FE0, 0x0010, "OW", 8).U16(0).U16(10000).U16(20000).U16(30000);
  const std::string File = B.WriteFile("wide_window.dcm");

  TForm1 Form;
  Form.ChooseFile = [&File] { return Q(File); };
  Form.ShowMessageBox = [](TForm1::TMessageKind, const QString&, const QString& Text) {
    ADD_FAILURE() << Text.toStdString();
  };
  Form.BitBtn1Click();
  // Must follow BitBtn1Click, since the file's window is read from the loaded file.
  Form.ApplyFileWindow();  // what W does
  const TViewerSession& Session = Form.Session();
  // The window 30000 ± 20000 is 10000 to 50000 in rescaled values; undoing value = 2 x stored -
  // 1000 gives (10000 + 1000) / 2 = 5500 and (50000 + 1000) / 2 = 25500.
  EXPECT_EQ(Session.Low(), 5500);
  EXPECT_EQ(Session.High(), 25500);
  const TBitmap& Shown = *Session.Picture();
  // Wraps the session's bitmap without copying, so ShownImage stays valid only while Form is
  // alive, which is until the test ends.
  const QImage ShownImage(Shown.Bits().data(), Shown.Width(), Shown.Height(),
                          static_cast<qsizetype>(Shown.BytesPerLine()), QImage::Format_RGB888);
  EXPECT_FALSE(ShownImage == CorePicture(File, 0, 0, 0));  // not the automatic window

  QTemporaryDir Dir;
  const QString Out = Dir.filePath(QStringLiteral("out.png"));
  const TRun Run =
      RunTool({QStringLiteral("--file-window"), QStringLiteral("--png"), Out, Q(File)});
  ASSERT_EQ(Run.Exit, 0) << Run.Err;
  // The file does give a window, so --file-window must draw it without writing any note to
  // standard error.
  EXPECT_EQ(Run.Err, "");  // no note that the file gives no window
  EXPECT_TRUE(QImage(Out).convertToFormat(QImage::Format_RGB888) == ShownImage);
}

TEST(DicomTool, CompressionLevelsShrinkThePng) {
  QTemporaryDir Dir;
  std::vector<qint64> Sizes;
  for (const char* Level : {"0", "1", "9"}) {
    const QString Out = Dir.filePath(QStringLiteral("c%1.png").arg(QLatin1String(Level)));
    // -c sets the PNG compression level; the input is the same for all three levels.
    const TRun Run = RunTool({QStringLiteral("-c"), QLatin1String(Level), QStringLiteral("--png"),
                              Out, Q(DataFile("cr_440_mono1_dataset_only_implicit_le.dcm"))});
    ASSERT_EQ(Run.Exit, 0) << Run.Err;
    Sizes.push_back(QFileInfo(Out).size());
    // Every level must decode to the same pixels as level 0; in the first pass c0.png is compared
    // with itself.
    EXPECT_EQ(QImage(Out), QImage(Dir.filePath(QStringLiteral("c0.png"))));
  }
  EXPECT_GT(Sizes[0], Sizes[1]);  // level 0 stores, 1 deflates
  EXPECT_GT(Sizes[1], Sizes[2]);
}

TEST(DicomTool, ExitCodesAndMessages) {
  QTemporaryDir Dir;
  const std::string Missing = Dir.filePath(QStringLiteral("missing.dcm")).toStdString();
  const std::string Mr = DataFile("mr_64_16bit_explicit_le.dcm");
  // The sample cut in the middle of its pixel data.
  const QString Cut = Dir.filePath(QStringLiteral("cut.dcm"));
  {
    // The inner braces close both files before the tool is run, so the 5000 written bytes are on
    // disk when it reads them.
    QFile In(Q(Mr)), Out(Cut);
    ASSERT_TRUE(In.open(QIODevice::ReadOnly) && Out.open(QIODevice::WriteOnly));
    Out.write(In.read(5000));
  }
  struct TCase {
    QStringList Arguments;
    int Exit;
    // Only a prefix is compared, so a message can be checked without its end, as the --window and
    // exclude cases are.
    std::string Err;  // the start of standard error
  };
  // Failures to read, decode, draw or write give exit 1; bad command lines give 2. In the last
  // case --png takes Mr as its output path, which leaves no input file. The frame case fails
  // because the file holds only frame 0.
  const TCase Cases[] = {
      {{Q(Missing)},
       1,
       "dicomtool: Cannot open file \"" + Missing + "\". No such file or directory.\n"},
      {{Q(DataFile("README.md"))}, 1, "dicomtool: it is not DICOM file!\n"},
      {{Cut}, 1, "dicomtool: Stream read error.\n"},
      {{"--png", Dir.filePath("x.png"), Q(DataFile("sr_empty_numeric_values_explicit_le.dcm"))},
       1,
       "dicomtool: The file holds no picture\n"},
      {{"--frame", "1", "--png", Dir.filePath("x.png"), Q(Mr)},
       1,
       "dicomtool: Frame 1 is not in the file: it holds 1 frame, from 0\n"},
      {{"--png", Dir.filePath("no/such/folder.png"), Q(Mr)},
       1,
       "dicomtool: Cannot write \"" + Dir.filePath("no/such/folder.png").toStdString() +
           "\". No such file or directory\n"},
      {{}, 2, "dicomtool: no file given\n"},
      {{Q(Mr), Q(Mr)}, 2, "dicomtool: give one file, not 2\n"},
      {{"--bogus", Q(Mr)}, 2, "dicomtool: unknown option --bogus\n"},
      {{"--window", "9", "3", Q(Mr)}, 2, "dicomtool: option --window needs two whole numbers"},
      {{"--frame", "-1", Q(Mr)}, 2, "dicomtool: option --frame needs a frame number from 0\n"},
      {{"-w", "1", "2", "-W", Q(Mr)}, 2, "dicomtool: --window and --file-window exclude"},
      {{"--png", Q(Mr)}, 2, "dicomtool: no file given\n"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Arguments.join(' ').toStdString());
    const TRun Run = RunTool(C.Arguments);
    EXPECT_EQ(Run.Exit, C.Exit);
    // If standard error is shorter than the expected text, substr returns all of it and the
    // comparison fails.
    EXPECT_EQ(Run.Err.substr(0, C.Err.size()), C.Err);
  }
}

TEST(DicomTool, VersionAndHelp) {
  const TRun Version = RunTool({QStringLiteral("--version")});
  EXPECT_EQ(Version.Exit, 0);
  // DICOMVIEWER_VERSION is a string literal macro joined to the expected text at compile time.
  EXPECT_EQ(Version.Out, "dicomtool " DICOMVIEWER_VERSION "\n");
  const TRun Help = RunTool({QStringLiteral("--help")});
  EXPECT_EQ(Help.Exit, 0);
  // rfind with a start of 0 can only match at position 0, so this checks that the help text begins
  // with the usage line.
  EXPECT_EQ(Help.Out.rfind("Usage: dicomtool", 0), 0u);
}

}  // namespace

int main(int argc, char* argv[]) {
  // Tests run without a display, also when listed at build time.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication Application(argc, argv);  // for the window whose labels are compared
  ::testing::InitGoogleTest(&argc, argv);
  // Returns nonzero if any test failed, so a build or CI step that runs this binary sees the
  // failure.
  return RUN_ALL_TESTS();
}
