// ClipExport::write: frames drawn and converted to YUV on threads of their own, through a small
// fixed ring of canvases, then encoded in order on the calling thread together with the sound,
// into a temporary file beside the destination that is renamed into place once it is complete.

#include "clips/clipexport.h"
#include "clips/clipframe.h"
#include "clips/clipmuxer.h"
#include "clips/clipyuv.h"
#include "services/newfile.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <tuple>
#include <thread>
#include <vector>

namespace {

using ClipExport::Failure;
using Kind = ClipExport::Failure::Kind;
using SteadyClock = std::chrono::steady_clock;

constexpr int frameRate = Clip::framesPerSecond;

double seconds(SteadyClock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

[[noreturn]] void cancelled()
{
    throw Failure(Kind::Cancelled, QStringLiteral("Запись клипа отменена"));
}

// A canvas into a picture of the encoder's format; AVERROR codes, 0 when done.
int convert(const QImage &image, AVFrame *picture)
{
    const int writable = av_frame_make_writable(picture);
    if (writable < 0)
        return writable;
    ClipYuv::fromBgra(image.constBits(), image.bytesPerLine(), image.width(), image.height(),
                      {picture->data[0], picture->data[1], picture->data[2], picture->linesize[0],
                       picture->linesize[1], picture->linesize[2]});
    return 0;
}

// A fixed ring of canvases and pictures: drawing threads draw the next frames in order and
// convert them, the encoding thread takes the pictures back in order. Memory stays at a few
// frames however long the clip is.
class Ring {
public:
    Ring(const ClipFrame &frame, int frames, int slots) : m_frame(frame), m_frames(frames)
    {
        // A constructor that throws runs no destructor: the pictures made so far go here.
        try {
            for (int i = 0; i < slots; ++i) {
                std::optional<ClipFrame::Canvas> canvas = ClipFrame::canvas(1);
                if (!canvas)
                    throw Failure(Kind::Canvas, QStringLiteral("Не удалось нарисовать кадр клипа"));
                m_slots.push_back({std::move(*canvas), nullptr, -1, false});
                m_slots.back().picture = ClipMuxer::newPicture();
            }
        } catch (...) {
            release();
            throw;
        }
    }

    ~Ring() { release(); }

    Ring(const Ring &) = delete;
    Ring &operator=(const Ring &) = delete;

    // Draws and converts frames until none is left, one fails, or `stop` is asked for.
    void drawLoop(std::stop_token stop)
    {
        for (;;) {
            Slot *slot = nullptr;
            int index = 0;
            {
                std::unique_lock hold(m_lock);
                if (!m_freed.wait(hold, stop, [&] { return m_next >= m_frames || m_failed || free() != nullptr; }))
                    return;
                if (m_next >= m_frames || m_failed)
                    return;
                slot = free();
                index = m_next++;
                slot->frame = index;
                slot->ready = false;
            }
            const SteadyClock::time_point start = SteadyClock::now();
            m_frame.draw(slot->canvas, double(index) / frameRate);
            const SteadyClock::time_point drawn = SteadyClock::now();
            const int converted = convert(slot->canvas.image, slot->picture);
            {
                std::lock_guard hold(m_lock);
                slot->ready = true;
                m_drawn += seconds(drawn - start);
                m_converted += seconds(SteadyClock::now() - drawn);
                if (converted < 0 && !m_failed)
                    m_failed = converted;
            }
            m_ready.notify_one();
            if (converted < 0)
                m_freed.notify_all();
        }
    }

    // The picture of frame `index` once it is ready; none when `cancel` is asked for first.
    AVFrame *take(int index, std::stop_token cancel)
    {
        std::unique_lock hold(m_lock);
        Slot *found = nullptr;
        const bool done = m_ready.wait(hold, cancel, [&] {
            if (m_failed)
                return true;
            for (Slot &s : m_slots) {
                if (s.frame == index && s.ready)
                    found = &s;
            }
            return found != nullptr;
        });
        if (m_failed)
            ClipMuxer::fail("convert", m_failed);
        return done ? found->picture : nullptr;
    }

    void give(int index)
    {
        {
            std::lock_guard hold(m_lock);
            for (Slot &s : m_slots) {
                if (s.frame == index)
                    s.frame = -1;
            }
        }
        m_freed.notify_one();
    }

    // Seconds spent drawing and converting, over all threads.
    std::pair<double, double> spent()
    {
        std::lock_guard hold(m_lock);
        return {m_drawn, m_converted};
    }

private:
    void release()
    {
        for (Slot &slot : m_slots)
            av_frame_free(&slot.picture);
    }

    struct Slot {
        ClipFrame::Canvas canvas;
        AVFrame *picture;
        int frame;  // -1 while free
        bool ready;
    };

    Slot *free()
    {
        for (Slot &s : m_slots) {
            if (s.frame < 0)
                return &s;
        }
        return nullptr;
    }

    const ClipFrame &m_frame;
    const int m_frames;
    std::mutex m_lock;
    std::condition_variable_any m_freed;  // drawing threads wait for a free slot
    std::condition_variable_any m_ready;  // the encoding thread waits for its next frame
    std::vector<Slot> m_slots;
    int m_next = 0;
    int m_failed = 0;  // the first conversion's error
    double m_drawn = 0;
    double m_converted = 0;
};

// The destination may hold a file (or a link) from before, which goes; never a folder.
void clearDestination(const QString &destination)
{
    const QFileInfo info(destination);
    if (!info.dir().exists())
        throw Failure(Kind::File, QStringLiteral("Нет папки для клипа: %1").arg(info.absolutePath()));
    if (!info.isSymLink() && !info.exists())
        return;
    if (!info.isSymLink() && !info.isFile())
        throw Failure(Kind::File, QStringLiteral("На месте файла клипа лежит папка или другой объект: %1").arg(destination));
    QFile file(destination);
    if (!file.remove())
        throw Failure(Kind::File, QStringLiteral("Не удалось заменить файл клипа: %1").arg(file.errorString()));
}

} // namespace

namespace ClipExport {

void write(const ClipFrame &frame, const QString &destination, const std::function<void(double)> &progress,
           std::stop_token cancel, Report *report)
{
    clearDestination(destination);
    const Sound made = sound(frame.clip());
    if (cancel.stop_requested())
        cancelled();

    const QFileInfo info(destination);
    QTemporaryFile partial(info.absolutePath() + QStringLiteral("/.clip-XXXXXX.part"));
    if (!partial.open())
        throw Failure(Kind::File, QStringLiteral("Не удалось создать файл клипа: %1").arg(partial.errorString()));
    partial.close();

    const int cores = std::max(1, QThread::idealThreadCount());
    // Drawing and converting take most of the work; the encoder's own threads the rest. More
    // encoder threads would only hold more frames in memory.
    const int drawThreads = std::clamp(cores, 1, 4);
    const int encoderThreads = std::clamp(cores, 1, 4);
    const int frames = frame.clip().frames();
    const double running = double(made.samples.size()) / made.rate;

    Report spent;
    spent.frames = frames;
    spent.drawThreads = drawThreads;
    {
        ClipMuxer muxer(partial.fileName(), made.rate, encoderThreads);
        Ring ring(frame, frames, drawThreads + 2);
        std::vector<std::jthread> drawers;
        for (int i = 0; i < drawThreads; ++i)
            drawers.emplace_back([&ring](std::stop_token stop) { ring.drawLoop(stop); });

        for (int i = 0; i < frames; ++i) {
            AVFrame *picture = ring.take(i, cancel);
            if (!picture)
                cancelled();
            const SteadyClock::time_point start = SteadyClock::now();
            muxer.encodeVideo(picture, i);
            ring.give(i);
            muxer.encodeSound(made.samples, made.rate, double(i + 1) / frameRate, false);
            spent.encode += seconds(SteadyClock::now() - start);
            if (progress)
                progress(double(i + 1) / frames);
            if (cancel.stop_requested())
                cancelled();
        }
        const SteadyClock::time_point start = SteadyClock::now();
        muxer.encodeSound(made.samples, made.rate, running, true);
        muxer.finish();
        spent.encode += seconds(SteadyClock::now() - start);
        std::tie(spent.draw, spent.convert) = ring.spent();
    }

    // The encoder's own close is checked; a disk that refuses the bytes only at the sync is too.
    if (QString reason; !DiskSync::file(partial.fileName(), &reason))
        throw Failure(Kind::File, QStringLiteral("Не удалось дописать файл клипа: %1").arg(reason));
    if (std::rename(QFile::encodeName(partial.fileName()).constData(), QFile::encodeName(destination).constData()) != 0)
        throw Failure(Kind::File, QStringLiteral("Не удалось сохранить файл клипа: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    partial.setAutoRemove(false);
    QFile::setPermissions(destination, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (report)
        *report = spent;
}

} // namespace ClipExport
