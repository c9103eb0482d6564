#pragma once
// The one object of a run that stands for whichever source of a desktop setting is installed
// (reduce motion, a screen reader): views connect to its changed() once and hear of every
// change, also of the one that installing another source makes. `state` is the source's reading
// of the setting; with no source installed, a `Fixed` one that reads false stands in. The
// setting's own relay derives from it and answers the reading with current(). GUI thread only.

#include <QObject>

#include <memory>

template<typename Source, typename Fixed, auto state>
class SourceRelay : public Source {
public:
    void install(std::shared_ptr<Source> source)
    {
        const bool before = m_source && current();
        if (m_source)
            QObject::disconnect(m_source.get(), nullptr, this, nullptr);
        m_source = source ? std::move(source) : std::make_shared<Fixed>(false);
        QObject::connect(m_source.get(), &Source::changed, this, &Source::changed);
        if (current() != before)
            Q_EMIT this->changed(current());
    }

    // The run's relay, made on first use with no source installed.
    template<typename Relay>
    static Relay &shared()
    {
        static Relay *relay = [] {
            auto *made = new Relay;
            made->install(nullptr);
            return made;
        }();
        return *relay;
    }

protected:
    bool current() const { return (m_source.get()->*state)(); }

private:
    std::shared_ptr<Source> m_source;
};
