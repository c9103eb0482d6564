#pragma once
// PcmQueueDevice: what the Qt audio sink pulls from. readData() only takes blocks that are
// ready and never waits; when it has nothing it returns 0, the sink goes idle, and the device
// wakes it with readyRead() as soon as a block arrives. For every frame handed over it notes
// which media frame it stands for, so the frame being heard can be turned into a position.
// Opened ReadOnly | Unbuffered: a buffered device would read ahead and hide sound from that
// bookkeeping. Lives on the audio thread with the sink.

#include "player/tempo/decodeworker.h"

#include <QIODevice>

#include <deque>

class PcmQueueDevice : public QIODevice {
    Q_OBJECT
public:
    PcmQueueDevice(ChunkQueue &queue, int channels, QObject *parent = nullptr);

    // A new sink session begins: its output frame 0 is the next frame handed over.
    void restartSession();
    // Blocks of other serials are dropped from now on.
    void setSerial(qint64 serial);

    // Frames handed to the sink in this session.
    qint64 framesHandedOver() const { return m_handedOver; }
    // The last block was handed over entirely.
    bool endReached() const;
    // The media frame heard at output frame `frame` of this session, and the speed there;
    // false before anything was handed over.
    bool mediaFrameAt(qint64 frame, double *media, double *tempo = nullptr) const;
    // Forgets what lies before output frame `frame`.
    void forgetBefore(qint64 frame);
    // A block was queued: wakes the sink if it ran dry.
    void blockQueued();

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool atEnd() const override { return endReached(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    struct Span {
        qint64 outStart;
        qint64 outEnd;
        double mediaStart;
        double tempo;
    };

    ChunkQueue &m_queue;
    const int m_channels;
    qint64 m_serial = 0;
    PcmChunk m_current;
    int m_offset = 0;
    bool m_lastSeen = false;
    bool m_dry = false;
    qint64 m_handedOver = 0;
    std::deque<Span> m_timeline;
};
