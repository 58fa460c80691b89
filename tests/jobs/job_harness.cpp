/*
 * Drives job objects through whole runs for tests and inspects what they leave behind.
 * writeScript, ProgramOverride, RealHelperPrograms and ScopedSettings put scripts, child program
 * paths and job settings in place, and their destructors clear them, so they must outlive the run
 * they serve. makeJob builds a job from a source file; runJob starts its thread, records every
 * signal it emits on this thread, and stops on finish or a time limit. runRecordingJob chains
 * these for a damaged recording repaired with a reference. The remaining functions read results
 * back: folder listings, video units after the header, whole packets before a cut, and ffprobe
 * stream details.
 */
#include "tests/jobs/job_harness.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSettings>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "jobs/settings.h"
#include "jobs/video_information.h"
#include "tests/support/clip_packets.h"
#include "tests/support/recording_layout.h"
#include "tests/support/test_process.h"

namespace jobtest {

// Prepends a /bin/sh shebang to body and sets the permissions to owner read, write and execute
// only, replacing any other bits.
QString writeScript(const testsupport::TempDir& dir, const std::string& name, const std::string& body) {
    const std::string path = dir.file(name);
    testsupport::writeFile(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(QString::fromStdString(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QString::fromStdString(path);
}

// Gives an empty string when no ffmpeg is found on the search path.
std::string realFfmpeg() { return QStandardPaths::findExecutable("ffmpeg").toStdString(); }

// The override lasts as long as this object; the destructor passes an empty path for the same
// program.
ProgramOverride::ProgramOverride(ChildProgram program, const QString& path) : program_(program) {
    setChildProgramOverride(program, path);
}
ProgramOverride::~ProgramOverride() { setChildProgramOverride(program_, QString()); }

// Both overrides are members, so they are set on construction and cleared in reverse order on
// destruction.
RealHelperPrograms::RealHelperPrograms()
    : ordwick_(ChildProgram::ReferenceAnalysis, QString::fromStdString(testsupport::programPath("Ordwick"))),
      brannoc_(ChildProgram::AudioRepair, QString::fromStdString(testsupport::programPath("Brannoc"))) {}

namespace {
// Exactly the keys the ScopedSettings destructor removes; a key newly set in the constructor must
// be listed here too, or it carries over into later tests.
const char* const kJobKeys[] = {settingsKeys::SavePath, settingsKeys::GeneralFormatOutput, settingsKeys::referenceFile,
                                settingsKeys::saveInFileDirectory};
}  // namespace

ScopedSettings::ScopedSettings(const std::string& outputFolder, const std::string& format, const std::string& reference,
                               bool saveInSourceFolder) {
    clsSettings settings;
    settings.setValue(settingsKeys::SavePath, QString::fromStdString(outputFolder));
    settings.setValue(settingsKeys::GeneralFormatOutput, QString::fromStdString(format));
    settings.setValue(settingsKeys::referenceFile, QString::fromStdString(reference));
    // Stored as the strings "true" or "false", not as a bool.
    settings.setValue(settingsKeys::saveInFileDirectory, saveInSourceFolder ? "true" : "false");
}

// Removes the keys rather than restoring them, so any value they held before the test is lost.
ScopedSettings::~ScopedSettings() {
    QSettings store(kSettingsOrganisation, kSettingsApplication);
    for (const char* key : kJobKeys) store.remove(key);
}

std::unique_ptr<unitFile> makeJob(const std::string& source, bool repair) {
    auto job = std::make_unique<unitFile>();
    videoDetails d;
    videoInformation::readFileInfo(QString::fromStdString(source), d);
    job->setVideoDetails(d);
    job->fileName = QFileInfo(QString::fromStdString(source)).fileName().toStdString();
    job->sourcePath = source;
    // A fresh id per job lets runJob tell whether every signal names this job.
    job->uid = QUuid::createUuid().toString().toStdString();
    job->isRepair = repair;
    return job;
}

// The first time the event named by cancelOn arrives, the job is asked to cancel, and the time
// from then on goes to cancelSeconds, or -1 if no cancel happened. The loop ends on thread finish
// or after timeoutMs, whichever comes first.
RunRecord runJob(unitFile& job, const std::string& cancelOn, double* cancelSeconds, int timeoutMs) {
    RunRecord record;
    QEventLoop loop;
    QElapsedTimer timer, sinceCancel;
    timer.start();
    bool cancelled = false;
    const QString uid = QString::fromStdString(job.uid);
    // Receivers live on this (the GUI) thread, as the window's slots do: every signal arrives queued.
    QObject context;
    // A single signal with another id sets uidsMatch to false, and it stays false. Status texts
    // are recorded as "text:" plus the text, so cancelOn can name one exact message.
    auto note = [&](const QString& id, const std::string& event) {
        if (id != uid) record.uidsMatch = false;
        record.events.push_back(event);
        if (!cancelled && !cancelOn.empty() && event == cancelOn) {
            cancelled = true;
            sinceCancel.start();
            job.setCancel(true);
        }
    };
    QObject::connect(&job, &unitFile::startDownload, &context, [&](QString id) { note(id, "startDownload"); });
    QObject::connect(&job, &unitFile::endRepair, &context, [&](QString id) { note(id, "endRepair"); });
    QObject::connect(&job, &unitFile::startConvert, &context, [&](QString id) { note(id, "startConvert"); });
    QObject::connect(&job, &unitFile::progressConvert, &context,
                     [&](QString id, int, int, int, int) { note(id, "progressConvert"); });
    QObject::connect(&job, &unitFile::repairStatusText, &context,
                     [&](QString id, QString text) { note(id, "text:" + text.toStdString()); });
    QObject::connect(&job, &unitFile::endConvert, &context, [&](QString id, int status) {
        record.endStatuses.push_back(status);
        note(id, "endConvert");
    });
    // Queued like the other receivers, so the quit is posted after signals the thread emitted
    // before finishing.
    QObject::connect(&job, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    // Tied to loop, so the timer cannot fire once this function has returned.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    // One more second for the thread; false after a timeout means the job is still running.
    record.finished = job.wait(1000);
    // Signals still queued behind the end.
    QCoreApplication::processEvents();
    record.seconds = timer.elapsed() / 1000.0;
    if (cancelSeconds) *cancelSeconds = cancelled ? sinceCancel.elapsed() / 1000.0 : -1;
    return record;
}

// Lists every entry in all subfolders, hidden and system ones included, relative to folder and
// sorted so comparisons do not depend on iteration order. Folders appear as entries of their own,
// e.g. "a" and "a/b.mp4".
std::vector<std::string> listFolder(const std::string& folder) {
    std::vector<std::string> entries;
    const QDir root(QString::fromStdString(folder));
    QDirIterator it(root.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) entries.push_back(root.relativeFilePath(it.next()).toStdString());
    std::sort(entries.begin(), entries.end());
    return entries;
}

RecordingJob runRecordingJob(const testsupport::RecordingCase& c, const testsupport::TempDir& dir) {
    RecordingJob r;
    r.clips = testsupport::damagedRecording(c, dir);
    // With no damaged clip the record returns with no job and an empty run.
    if (r.clips.damaged.empty()) return r;
    const std::string outputFolder = dir.file("output");
    QDir().mkpath(QString::fromStdString(outputFolder));
    QDir().mkpath(QString::fromStdString(dir.file("source")));
    const bool mov = c.settings.container == testsupport::Container::Mov;
    // The extension follows the container, uppercase for MOV.
    const std::string source = dir.file("source") + (mov ? "/take.MOV" : "/take.mp4");
    std::error_code ec;
    std::filesystem::copy_file(r.clips.damaged, source, ec);
    EXPECT_FALSE(ec) << ec.message();
    RealHelperPrograms helpers;
    const ScopedSettings settings(outputFolder + "/", "none", r.clips.reference);
    r.job = makeJob(source, true);
    // No cancel event, and a limit of two minutes.
    r.run = runJob(*r.job, {}, nullptr, 120000);
    if (!r.run.finished) {
        // Past the time limit: cancelled as the window does, so that no child program outlives
        // the test and the thread has ended before the job goes.
        r.job->setCancel(true);
        r.job->wait();
    }
    return r;
}

::testing::AssertionResult lastsAsTheSoundBeforeTheCut(double seconds, const testsupport::ExpectedRecovery& expected) {
    // A few milliseconds, far less than an audio packet.
    constexpr double kSlack = 0.005;
    // Accepts from the sound before the cut up to that plus the partial packet, with 5 ms either
    // side; e.g. 2.0 s and 0.021 s accept 1.995 to 2.026 s.
    if (seconds >= expected.soundSeconds - kSlack &&
        seconds <= expected.soundSeconds + expected.partialSoundSeconds + kSlack)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the sound lasts " << seconds << " s; before the cut it lasted "
                                         << expected.soundSeconds << " s, and the packet the cut went through "
                                         << expected.partialSoundSeconds << " s";
}

std::vector<std::string> repairedVideoUnits(const std::string& file, const std::vector<std::string>& headerUnits,
                                            bool hevc) {
    const testsupport::RecordingLayout layout = testsupport::layoutOf(file, hevc);
    std::vector<std::string> units;
    for (const testsupport::LaidSample& s : layout.samples)
        for (const testsupport::LaidUnit& u : s.units) {
            std::string nal = layout.nal(u);
            const bool header = std::find(headerUnits.begin(), headerUnits.end(), nal) != headerUnits.end();
            // Header units are dropped only at the front; once any unit is kept, later copies of
            // header units stay.
            if (!units.empty() || !header) units.push_back(std::move(nal));
        }
    return units;
}

std::size_t wholePacketsBefore(const std::string& recording, std::int64_t cut, bool audio) {
    std::size_t whole = 0;
    for (const clippackets::MediaPacket& p : clippackets::packetsOf(recording))
        whole += p.audio == audio && p.pos + p.size <= cut;
    return whole;
}

// kind picks the stream type, e.g. "a" or "v", and ":0" takes the first stream of it.
StreamDetails probeStream(const std::string& path, const std::string& kind) {
    const testsupport::ProcessResult r =
        testsupport::runProcess({"ffprobe", "-v", "error", "-select_streams", kind + ":0", "-show_entries",
                                 "stream=codec_name,duration", "-of", "default=nw=1:nk=1", path});
    std::istringstream out(r.out);
    StreamDetails s;
    std::string seconds;
    std::getline(out, s.codec);
    std::getline(out, seconds);
    // ffprobe prints the codec then the duration, one per line; a missing or "N/A" duration
    // becomes 0.
    s.seconds = seconds.empty() || seconds == "N/A" ? 0 : std::stod(seconds);
    return s;
}

}  // namespace jobtest
