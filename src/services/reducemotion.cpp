#include "services/reducemotion.h"

namespace {

// Forwards the installed source, so that views connect once for the whole run.
class Relay : public ReduceMotionSource {
public:
    bool reduceMotion() const override { return m_source->reduceMotion(); }

    void install(std::shared_ptr<ReduceMotionSource> source)
    {
        const bool before = m_source && m_source->reduceMotion();
        if (m_source)
            QObject::disconnect(m_source.get(), nullptr, this, nullptr);
        m_source = source ? std::move(source) : std::make_shared<FixedReduceMotion>(false);
        connect(m_source.get(), &ReduceMotionSource::changed, this, &ReduceMotionSource::changed);
        if (m_source->reduceMotion() != before)
            Q_EMIT changed(m_source->reduceMotion());
    }

private:
    std::shared_ptr<ReduceMotionSource> m_source;
};

Relay &relay()
{
    static Relay *r = [] {
        auto *made = new Relay;
        made->install(nullptr);
        return made;
    }();
    return *r;
}

} // namespace

void FixedReduceMotion::set(bool reduce)
{
    if (m_reduce == reduce)
        return;
    m_reduce = reduce;
    Q_EMIT changed(reduce);
}

namespace ReduceMotion {

bool isOn()
{
    return relay().reduceMotion();
}

void install(std::shared_ptr<ReduceMotionSource> source)
{
    relay().install(std::move(source));
}

ReduceMotionSource &notifier()
{
    return relay();
}

} // namespace ReduceMotion
