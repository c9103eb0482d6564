#pragma once
// Whether the desktop asks applications to reduce motion. Views that animate (the watching cat,
// springs, spinners) ask here and follow changes. The composition root installs the desktop's
// own source (the portal's animation setting on Linux); tests install a fixed one. With no
// source installed, motion is on. GUI thread only.

#include <QObject>

#include <memory>

class ReduceMotionSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // True when motion should be reduced.
    virtual bool reduceMotion() const = 0;

Q_SIGNALS:
    void changed(bool reduceMotion);
};

// A source that says what it is told: the default (motion on) and the tests' stand-in.
class FixedReduceMotion : public ReduceMotionSource {
    Q_OBJECT
public:
    explicit FixedReduceMotion(bool reduce = false, QObject *parent = nullptr)
        : ReduceMotionSource(parent), m_reduce(reduce) {}
    bool reduceMotion() const override { return m_reduce; }
    void set(bool reduce);

private:
    bool m_reduce;
};

namespace ReduceMotion {

bool isOn();
// Replaces the source (none: motion on). Views connected to notifier() hear of the change.
void install(std::shared_ptr<ReduceMotionSource> source);
// One object for the whole run whose changed() follows whichever source is installed.
ReduceMotionSource &notifier();

} // namespace ReduceMotion
