// Messages that carry one call from one thread to another.
//
// A call travels as one heap object: MsgBase (id, mode, completion event)
// plus the call's arguments in a Msg1v ... Msg10v. Value arguments are
// copied into the message and owned by it; reference arguments (sent calls
// only) are kept as pointers to the caller's objects; pointer arguments are
// kept as they are. Every message is freed through Release.
//
// Every call is declared once, with its id and argument types, as a Call
// (below); the stub and the dispatch both name that declaration, so they
// cannot disagree about what the message holds:
//   using SetCount = Call<107, int, std::string>;
//   stub, in the caller's thread:
//     int Receiver::SetCount(int count, const std::string& name)
//     { return ::SetCount::Post(this, count, name); }      // or Send
//   dispatch, in the receiver's thread:
//     case SetCount::Id:
//       return SetCount::Unpack(msg, [&](int& c, std::string& n) { ... });
//   or, to a handler member (0 when it returns nothing):
//     case SetCount::Id: return SetCount::Forward(msg, this, &Receiver::HandleSetCount);
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

class Event;

class MsgBase {
public:
    // Reserved ids: 0 ends the receiving loop normally (MsgThread::Stop),
    // -1 ends it at once with result 1. All other ids are numbered per
    // receiving class family.
    static constexpr int IdQuit = 0;
    static constexpr int IdAbort = -1;

    static constexpr int ModeAsync = 0;  // posted
    static constexpr int ModeSync = 1;   // sent, with a completion event
    static constexpr int ModeNew = 2;    // not yet handed over

    explicit MsgBase(int id);
    // Deletes the completion event when there is one.
    virtual ~MsgBase();
    MsgBase(const MsgBase&) = delete;
    MsgBase& operator=(const MsgBase&) = delete;

    // Deletes the message; 0.
    virtual int Release();

    // A bare message without arguments. 0 with the message in out; 1 with out
    // null when memory runs out.
    static int Create(MsgBase*& out, int id);

    // Called once by whoever takes the message over. ModeAsync: stores it.
    // ModeSync: stores it and creates the completion event (1 when that
    // fails). Any other value: 1, nothing changes.
    int SetMode(int mode);

    int GetId() const { return id_; }
    int GetMode() const { return mode_; }
    Event* GetEvent() const { return event_; }

    // Receiver side of a sent message: records whether it was executed and
    // sets the completion event, waking the sender (who then owns and frees
    // the message: do not touch it afterwards); the message of a sender that
    // gave up waiting (Abandon) is freed here instead. 1 when the message is
    // not synchronous.
    int Complete(bool executed = true);
    // Sender side: waits without time-out for Complete. 0 executed; 1 not
    // executed, or the message is not synchronous.
    int WaitCompleted();
    // Sender side of a sent message whose sender stops waiting: the
    // receiver frees it when it completes it. False when it has been
    // completed already: the sender frees it, as after WaitCompleted.
    bool Abandon();

private:
    // Who frees a sent message: its sender, or, once abandoned, whoever
    // completes it.
    enum Hand : int { Waiting, Completed, Abandoned };
    int id_;
    int mode_ = ModeNew;
    Event* event_ = nullptr;
    bool executed_ = false;
    std::atomic<int> hand_{Waiting};
};

namespace msg_detail {

// How one call argument is kept in a message.
template <class T>
struct Slot {
    using type = std::remove_cv_t<T>;
    static type&& Pass(type& v) { return std::move(v); }
    static type& Get(type& s) { return s; }
};
template <class T>
struct Slot<T&> {
    using type = T*;
    static type Pass(T& v) { return &v; }
    static T& Get(type s) { return *s; }
};
template <class T>
struct Slot<T&&>;  // not supported: a call passes values or references

}  // namespace msg_detail

// A message with the arguments Ts... (values copied, references kept as
// pointers). Msg1v ... Msg10v below name it by its number of arguments.
template <class... Ts>
class MsgNv : public MsgBase {
public:
    using Args = std::tuple<typename msg_detail::Slot<Ts>::type...>;

    // Allocates the message and stores id and arguments. 0 with the message in
    // out; 1 with out null when memory runs out. A failing copy of a value
    // argument propagates to the caller.
    static int Create(MsgNv*& out, int id, Ts... args)
    {
        out = new (std::nothrow) MsgNv(id, msg_detail::Slot<Ts>::Pass(args)...);
        return out ? 0 : 1;
    }
    static int Create(MsgBase*& out, int id, Ts... args)
    {
        MsgNv* m = nullptr;
        int r = Create(m, id, std::forward<Ts>(args)...);
        out = m;
        return r;
    }

    // The N-th argument (1-based): the message's copy for a value argument,
    // the caller's object for a reference argument.
    template <std::size_t N>
    decltype(auto) Arg()
    {
        static_assert(N >= 1 && N <= sizeof...(Ts), "no such argument");
        using T = std::tuple_element_t<N - 1, std::tuple<Ts...>>;
        return msg_detail::Slot<T>::Get(std::get<N - 1>(args_));
    }

    // The stored members (references as pointers).
    Args& Stored() { return args_; }

private:
    template <class... Us>
    explicit MsgNv(int id, Us&&... us) : MsgBase(id), args_(std::forward<Us>(us)...)
    {
    }

    Args args_;
};

template <class T1>
using Msg1v = MsgNv<T1>;
template <class T1, class T2>
using Msg2v = MsgNv<T1, T2>;
template <class T1, class T2, class T3>
using Msg3v = MsgNv<T1, T2, T3>;
template <class T1, class T2, class T3, class T4>
using Msg4v = MsgNv<T1, T2, T3, T4>;
template <class T1, class T2, class T3, class T4, class T5>
using Msg5v = MsgNv<T1, T2, T3, T4, T5>;
template <class T1, class T2, class T3, class T4, class T5, class T6>
using Msg6v = MsgNv<T1, T2, T3, T4, T5, T6>;
template <class T1, class T2, class T3, class T4, class T5, class T6, class T7>
using Msg7v = MsgNv<T1, T2, T3, T4, T5, T6, T7>;
template <class T1, class T2, class T3, class T4, class T5, class T6, class T7, class T8>
using Msg8v = MsgNv<T1, T2, T3, T4, T5, T6, T7, T8>;
template <class T1, class T2, class T3, class T4, class T5, class T6, class T7, class T8, class T9>
using Msg9v = MsgNv<T1, T2, T3, T4, T5, T6, T7, T8, T9>;
template <class T1, class T2, class T3, class T4, class T5, class T6, class T7, class T8, class T9, class T10>
using Msg10v = MsgNv<T1, T2, T3, T4, T5, T6, T7, T8, T9, T10>;

// One call of an interface: its message id and argument types. It builds the
// message and hands it to a receiver: a message thread (Post, Send) or a
// window (Post, Invoke), each given by pointer, or through a receiver's own
// hand-over function (Through); a null receiver refuses
// with 1. 0 when handed over, 1 when refused; a refused message is freed by
// the receiver, or here when it cannot be built.
//
// A posted call returns before the receiver runs, so its arguments cannot be
// references: Post is not offered for such a call (CanPost tells).
template <int IdV, class... Ts>
class Call {
public:
    static constexpr int Id = IdV;
    using Message = MsgNv<Ts...>;
    static constexpr bool Postable = (!std::is_reference_v<Ts> && ...);

    // The message alone (for receivers with their own hand-over). 0 / 1.
    static int Make(MsgBase*& out, Ts... args)
    {
        Message* m = nullptr;
        int r = Message::Create(m, Id, std::forward<Ts>(args)...);
        out = m;
        return r;
    }

    // Queues the call and goes on.
    template <class R>
    requires Postable static int Post(R* receiver, Ts... args)
    {
        return HandOver(
            receiver, [](R* r, MsgBase* m) { return r->Post(m); }, std::forward<Ts>(args)...);
    }
    // Queues the call on a message thread and waits until it has run.
    template <class R>
    static int Send(R* receiver, Ts... args)
    {
        return HandOver(
            receiver, [](R* r, MsgBase* m) { return r->Send(m); }, std::forward<Ts>(args)...);
    }
    // Runs the call in a window's (GUI) thread and waits until it has run.
    template <class W>
    static int Invoke(W* window, Ts... args)
    {
        return HandOver(
            window, [](W* w, MsgBase* m) { return w->Invoke(m); }, std::forward<Ts>(args)...);
    }

    // Hands the call over through a receiver's own function (a member such as
    // a send-or-run-here, called as (receiver->*handOver)(msg)). What the
    // hand-over returns; 1 when the message cannot be built.
    template <class R, class H>
    static int Through(R* receiver, H handOver, Ts... args)
    {
        return HandOver(
            receiver, [handOver](R* r, MsgBase* m) { return std::invoke(handOver, r, m); }, std::forward<Ts>(args)...);
    }

    // Receiver side: calls f with the arguments (value arguments as the
    // message's own copies, which f may move from; reference arguments as the
    // caller's objects) and returns what f returns, or 0 when f returns
    // nothing. The message must carry this call's id.
    template <class F>
    static decltype(auto) Unpack(MsgBase* msg, F&& f)
    {
        using R = decltype(Apply(static_cast<Message*>(msg), std::forward<F>(f), std::index_sequence_for<Ts...>{}));
        if constexpr (std::is_void_v<R>) {
            Apply(static_cast<Message*>(msg), std::forward<F>(f), std::index_sequence_for<Ts...>{});
            return 0;
        } else {
            return Apply(static_cast<Message*>(msg), std::forward<F>(f), std::index_sequence_for<Ts...>{});
        }
    }
    // Receiver side: runs the handler member of the receiver with the
    // arguments (value arguments moved out of the message, reference
    // arguments as the caller's objects):
    //   case SetNameCall::Id: return SetNameCall::Forward(msg, this, &Module::HandleSetName);
    // What the member returns, or 0 when it returns nothing.
    template <class T, class M>
    static decltype(auto) Forward(MsgBase* msg, T* receiver, M member)
    {
        return Unpack(msg, [receiver, member](auto&... args) -> decltype(auto) {
            return std::invoke(member, receiver, Pass<Ts>(args)...);
        });
    }

    static bool Is(const MsgBase* msg) { return msg && msg->GetId() == Id; }

private:
    template <class R, class H>
    static int HandOver(R* receiver, H handOver, Ts... args)
    {
        if (!receiver)
            return 1;
        MsgBase* m = nullptr;
        if (Make(m, std::forward<Ts>(args)...))
            return 1;
        return handOver(receiver, m);
    }
    // A value argument is moved on, a reference argument passed as it is.
    template <class T, class S>
    static decltype(auto) Pass(S& stored)
    {
        if constexpr (std::is_reference_v<T>)
            return static_cast<T>(stored);
        else
            return std::move(stored);
    }
    template <class F, std::size_t... Is>
    static decltype(auto) Apply([[maybe_unused]] Message* m, F&& f, std::index_sequence<Is...>)
    {
        return std::invoke(std::forward<F>(f), m->template Arg<Is + 1>()...);
    }
};

// Whether a call can be posted (it carries no reference).
template <class C>
concept CanPost = C::Postable;
