// The one progress view over every kind of run: each progress window shows what its job
// reports (task, track, percent, messages), asks its Abort question once and cancels the
// job, and tells a logged error once, filed under the job's module.
#include <QCoreApplication>
#include <QProgressBar>
#include <functional>
#include <gtest/gtest.h>

#include "burner/frmprogburn.h"
#include "cd/frmcdrip.h"
#include "controls/acdwrite.h"
#include "controls/mp3play.h"
#include "convert/frmprogmp3towav.h"
#include "convert/frmprogwavtomp3.h"
#include "core/globals.h"
#include "jobs/burnjob.h"
#include "jobs/mp3towavjob.h"
#include "jobs/musicmovejob.h"
#include "jobs/ripencodejob.h"
#include "jobs/wavtomp3job.h"
#include "platform/forms.h"
#include "shell/frmmovestatus.h"
#include "windowfixture.h"

namespace {

// A job of kind J that records what the view asks of it instead of doing it.
template <class J> struct Spy : J {
    using J::J;
    QStringList calls;
    void hold() override { calls << QStringLiteral("hold"); }
    void release() override { calls << QStringLiteral("release"); }
    void cancel() override { calls << QStringLiteral("cancel"); }
};

QString percentOf(const QLabel* label, const QProgressBar* bar)
{
    return label->text() + QLatin1Char('/') + QString::number(bar->value());
}

// One progress window watching its job: what it shows, in one line, and its Abort.
struct Watched {
    Job* job;
    const QStringList* calls;
    std::function<QString()> shown;
    std::function<void()> abort; // none: the window has no Abort
};

// A conversion progress window (both lay out the same controls) watching job.
template <class W, class J> Watched conversion(J& job)
{
    W& w = Forms::get<W>();
    w.watch(job);
    return Watched{&job, &job.calls,
                   [&w] {
                       return QStringList{w.lblProcess->text(), percentOf(w.nCompleted, w.RipProgress), w.Caption(),
                                          QString()}
                           .join(QStringLiteral(" | "));
                   },
                   [&w] { w.AbortButton_Click(); }};
}

class JobViewTable : public WindowFixture {
protected:
    void TearDown() override
    {
        Forms::reset();
        RipAbort = 0;
        BurnAbort = 0;
        WindowFixture::TearDown();
    }
    QString errorLog() const { return QString::fromUtf8(readAll(programFile(QStringLiteral("QuilloryError.log")))); }

    ACDWRITE writer;
    Mp3Play player;
};

} // namespace

TEST_F(JobViewTable, EveryProgressWindowShowsItsJobAbortsOnceAndTellsAnErrorOnce)
{
    frmCDRip& ripWindow = Forms::get<frmCDRip>();
    Spy<RipEncodeJob> rip(RipPlan{}, *ripWindow.ACD1);
    Spy<WavToMp3Job> encode;
    Spy<Mp3ToWavJob> decode(player);
    decode.setModule(QStringLiteral("frmMP3ToWAV"));
    Spy<BurnCdJob> burn(writer, player);
    Spy<MusicMoveJob> gather(MusicMovePlan{});
    gather.setModule(QStringLiteral("frmSongs"));

    const struct Row {
        const char* kind;
        std::function<Watched()> watch;
        const char* module;
        const char* question;
        const char* shown; // track | percent/bar | caption | the window's own note
        QStringList boxes; // the messages told in boxes
    } rows[] = {
        {"rip and encode",
         [&] {
             ripWindow.watch(rip);
             return Watched{&rip, &rip.calls,
                            [&] {
                                return QStringList{ripWindow.lblProcess->text(),
                                                   percentOf(ripWindow.nCompleted, ripWindow.RipProgress),
                                                   ripWindow.Caption(), ripWindow.inexactTracks()}
                                    .join(QStringLiteral(" | "));
                            },
                            [&] { ripWindow.AbortButton_Click(); }};
         },
         "frmCDRip", "Are You Sure You Want To Abort Ripping/Encoding?",
         "Processing 2 of 5 | 95%/95 | Sorting | : 3 sectors could not be read exactly", {}},
        {"WAV to MP3", [&] { return conversion<frmProgWAVToMP3>(encode); },
         "frmProgWAVToMP3", "Are You Sure You Want To Abort Converting?", "Processing 2 of 5 | 97%/97 | Sorting | ",
         {QStringLiteral("3 sectors could not be read exactly")}},
        {"MP3 to WAV", [&] { return conversion<frmProgMP3ToWAV>(decode); },
         "frmMP3ToWAV", "Are You Sure You Want To Abort Converting?", "Processing 2 of 5 | 97%/97 | Sorting | ",
         {QStringLiteral("3 sectors could not be read exactly")}},
        {"burn",
         [&] {
             frmProgBurn& w = Forms::get<frmProgBurn>();
             w.watch(burn);
             return Watched{&burn, &burn.calls,
                            [&w] {
                                return QStringList{w.Label5->text(), percentOf(w.Label2, w.BurnProgress), w.Caption(),
                                                   w.Label1->text()}
                                    .join(QStringLiteral(" | "));
                            },
                            [&w] { w.cmdAbort_Click(); }};
         },
         "frmBurner", "Are You Sure You Want To Abort Burning?",
         "Burning Track 2 of 5 | 97 %/97 | BURN STATUS: Writing Tracks | ",
         {QStringLiteral("3 sectors could not be read exactly")}},
        {"gathering files",
         [&] {
             frmMoveStatus& w = Forms::get<frmMoveStatus>();
             w.watch(&gather);
             return Watched{&gather, &gather.calls,
                            [&w] {
                                return QStringList{QString(), QString(), w.Caption(), w.Label1->text()}.join(
                                    QStringLiteral(" | "));
                            },
                            nullptr};
         },
         "frmSongs", nullptr, " |  | Moving MP3 Files... | Sorting",
         {QStringLiteral("3 sectors could not be read exactly")}},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        prompt.asked.clear();
        const Watched w = row.watch();
        emit w.job->newTask(QStringLiteral("Sorting"));
        emit w.job->nextTrack(2, 5);
        emit w.job->percent(97);
        emit w.job->infoMessage(QStringLiteral("Writing Tracks"), Job::Information);
        emit w.job->infoMessage(QStringLiteral("3 sectors could not be read exactly"), Job::Warning);
        EXPECT_EQ(w.shown(), QString::fromLatin1(row.shown));
        EXPECT_EQ(prompt.messageTexts(), row.boxes);

        // A logged error: filed once under the job's module, told once.
        prompt.asked.clear();
        const QString before = errorLog();
        emit w.job->logError(QStringLiteral("Step"), 53, QStringLiteral("The step went wrong"));
        EXPECT_EQ(prompt.messageTexts(), QStringList{QStringLiteral("The step went wrong")});
        const QString logged = errorLog().mid(before.size());
        EXPECT_EQ(logged.count(QStringLiteral("Error descr : The step went wrong")), 1);
        EXPECT_TRUE(logged.contains(QStringLiteral("Module Name : ") + QString::fromLatin1(row.module)))
            << logged.toStdString();

        if (!w.abort)
            continue;
        // Abort: asked once, the job held while the question is open, then cancelled.
        prompt.asked.clear();
        prompt.answers = {Mb::Yes};
        w.abort();
        EXPECT_EQ(prompt.messageTexts(), QStringList{QString::fromLatin1(row.question)});
        EXPECT_EQ(*w.calls, (QStringList{"hold", "release", "cancel"}));
    }
}

// A view lets its job go at the job's end: a window that is gone but not yet deleted tells
// nothing of the same job's next run.
TEST_F(JobViewTable, AnErrorOfTheJobsNextRunIsNotToldByTheWindowOfTheRunBefore)
{
    Spy<WavToMp3Job> encode;
    Forms::get<frmProgWAVToMP3>().watch(encode);
    emit encode.finished(JobOutcome::finishedWell());
    emit encode.logError(QStringLiteral("WAVToMP3Encode"), 53, QStringLiteral("The encoder could not be started"));
    EXPECT_TRUE(prompt.asked.empty());
}
