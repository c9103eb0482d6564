#pragma once
// The processing queue: one meeting at a time, the oldest queued first, goes through the
// engine, and after a successful run the steps that follow it: the results read back, the
// duration, the automatic export, audio retention, the announcement of a first processing,
// then the next meeting. Before a run, whatever of the engine's earlier results the program
// cannot read is put aside, so that the run does not write over it. A transcript that reads
// stays: the engine only summarises it again, for it holds the person's corrections and merges;
// one put aside leaves the run to recognise the recording anew. Created once by the
// application object right after the store; it holds the store and attaches itself to it, so
// the views keep calling Library::pump(). GUI thread only; every file it reads is read on a
// worker thread.

#include <QMap>
#include <QObject>
#include <QPointer>

class Library;
class Meeting;
namespace Engine { class Run; }

class ProcessingQueue : public QObject {
    Q_OBJECT
public:
    explicit ProcessingQueue(Library &library, QObject *parent = nullptr);
    ~ProcessingQueue() override;

    // Starts processing the oldest queued meeting when nothing runs.
    void pump();
    // Whether a processing task exists (also one that was cancelled).
    bool isProcessing() const { return m_processing; }
    // Stops the running engine for good; nothing is processed after it in this run.
    void cancel();

private:
    // Runs the engine over `meeting` with the keys read for it, once what it would write over
    // and the program cannot read is aside.
    void start(Meeting *meeting, const QMap<QString, QString> &secrets, bool firstRun);
    void launch(Meeting *meeting, const QMap<QString, QString> &secrets, bool firstRun);
    void succeeded(Meeting *meeting, bool firstRun);
    void ended();

    QPointer<Library> m_library;
    bool m_processing = false;
    bool m_cancelled = false;
    QPointer<Engine::Run> m_worker;
};
