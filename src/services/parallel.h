#pragma once
// Mapping a list over a thread pool from code that may itself run on that pool.
// QtConcurrent's blocking map only waits while the pool does the work, so a pool thread that
// calls it waits for items that need a free thread of the same pool: with as few threads as
// callers (two scans on a two-core machine, anything on one core) nobody ever runs them.
// Here the calling thread takes items itself, idle pool threads join in, and the caller waits
// only for items another thread has already begun; a helper that starts late finds nothing
// left and returns. Any thread.

#include <QList>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

namespace Parallel {

// `function` applied to every element of `inputs`, the results in the order of the inputs.
// `function` must not throw; it may run on several threads at once.
template<typename Input, typename Function>
auto mapped(const QList<Input> &inputs, Function function, QThreadPool *pool)
    -> QList<std::decay_t<std::invoke_result_t<Function &, const Input &>>>
{
    using Result = std::decay_t<std::invoke_result_t<Function &, const Input &>>;
    struct Shared {
        Shared(const QList<Input> &in, Function f) : inputs(in), function(std::move(f)), results(size_t(in.size())) {}

        const QList<Input> inputs;
        Function function;
        std::vector<std::optional<Result>> results;
        std::atomic<qsizetype> next{0};
        std::mutex mutex;
        std::condition_variable allDone;
        qsizetype done = 0;

        // Takes items until none are left; every item taken is finished before this returns.
        void work()
        {
            const qsizetype count = inputs.size();
            qsizetype finished = 0;
            for (qsizetype i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
                results[size_t(i)].emplace(function(inputs.at(i)));
                ++finished;
            }
            if (finished == 0)
                return;
            const std::lock_guard lock(mutex);
            done += finished;
            if (done == count)
                allDone.notify_all();
        }
    };

    const qsizetype count = inputs.size();
    auto shared = std::make_shared<Shared>(inputs, std::move(function));
    const int helpers = int(std::min<qsizetype>(count - 1, qsizetype(pool ? pool->maxThreadCount() : 0)));
    for (int h = 0; h < helpers; ++h)
        pool->start([shared] { shared->work(); });
    shared->work();
    {
        std::unique_lock lock(shared->mutex);
        shared->allDone.wait(lock, [&] { return shared->done == count; });
    }

    QList<Result> out;
    out.reserve(count);
    for (std::optional<Result> &result : shared->results)
        out.append(std::move(*result));
    return out;
}

} // namespace Parallel
