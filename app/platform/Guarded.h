#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <type_traits>
#include <utility>

namespace tamsorel {

namespace detail {
inline QCoro::Task<void> nothingToDo() {
    co_return;
}
} // namespace detail

// A callback that a screen hands to something that may outlive it (a child that finishes a
// request after its parent is gone, a task that keeps its callbacks on purpose): the call
// reaches `call` only while `owner` lives. Once `owner` is gone it does nothing and answers
// with an empty result; a callback that returns a task answers with a task that is already
// done, so whoever awaits it goes on at once.
template <typename Owner, typename Call> auto guarded(Owner* owner, Call call) {
    static_assert(std::is_base_of_v<QObject, Owner>, "the owner is watched through a QPointer");
    return
        [guard = QPointer<Owner>(owner), call = std::move(call)]<typename... Args>(Args&&... args) mutable {
            using Result = std::invoke_result_t<Call&, Args&&...>;
            if (guard)
                return std::invoke(call, std::forward<Args>(args)...);
            if constexpr (std::is_same_v<Result, QCoro::Task<void>>)
                return detail::nothingToDo();
            else if constexpr (!std::is_void_v<Result>)
                return Result{};
        };
}

} // namespace tamsorel
