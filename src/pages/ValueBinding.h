#pragma once

#include <functional>

// A two-way binding to a value held elsewhere: reading gives the current value, writing stores a new one.
template<class T>
struct ValueBinding
{
    std::function<T()> get;
    std::function<void(const T &)> set;
};
