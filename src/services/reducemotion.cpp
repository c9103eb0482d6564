#include "services/reducemotion.h"

#include "services/sourcerelay.h"

namespace {

class Relay : public SourceRelay<ReduceMotionSource, FixedReduceMotion, &ReduceMotionSource::reduceMotion> {
public:
    bool reduceMotion() const override { return current(); }
};

Relay &relay()
{
    return Relay::shared<Relay>();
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
