#pragma once
// ChunkQueue: the stretched sound waiting for the sink, bounded to a tenth of a second or so,
// so that a speed change is heard soon. The decode thread blocks while it is full; the sink's
// side never blocks. Any thread.
//
// DecodeWorker: a thread of its own that runs a StretchPipeline and keeps the queue full. Open,
// seek, speed and close are posted from any thread and taken up at once, the newest of each
// kind winning; a seek wakes a producer blocked on the full queue.

#include "player/tempo/stretchpipeline.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class ChunkQueue {
public:
    void setCapacity(int frames);
    // Waits while full; false, without queueing, when `abort` is set or the serial moved on.
    bool push(PcmChunk &&chunk, const std::atomic<bool> &abort, const std::atomic<qint64> &serial);
    std::optional<PcmChunk> tryPop();
    bool empty() const;
    // The block marked `eof` is waiting in the queue.
    bool endQueued() const;
    int queuedFrames() const;
    // Drops everything and wakes a waiting producer.
    void clear();
    void wake();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_space;
    std::deque<PcmChunk> m_chunks;
    int m_frames = 0;
    int m_capacity = 0;
    bool m_endQueued = false;
};

class DecodeWorker {
public:
    // `ready` is called on the worker thread whenever a block was queued.
    DecodeWorker(ChunkQueue &queue, std::function<void()> ready);
    ~DecodeWorker();

    // Opens on the worker thread; `done` is called there with the outcome.
    void open(const QString &path, double tempo, qint64 serial,
              std::function<void(bool ok, StreamInfo info)> done);
    void close();
    void seek(qint64 frame, qint64 serial);
    void setTempo(double tempo);

private:
    void run();

    ChunkQueue &m_queue;
    std::function<void()> m_ready;
    StretchPipeline m_pipeline;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<void()> m_open;
    bool m_close = false;
    std::optional<qint64> m_seek;
    std::optional<double> m_tempo;
    bool m_opened = false;
    bool m_finished = false;
    std::atomic<bool> m_abort{false};
    std::atomic<qint64> m_serial{0};
    qint64 m_producing = 0; // the serial of what the pipeline now makes (worker thread)
    std::thread m_thread;
};
