#pragma once

#include <tuple>
#include <type_traits>

// A list of record types, written out once and walked at compile time: the
// settings document's records and the controller's records are such lists.
template <class... T> struct CRecordTypes
{
};

// Calls f.template operator()<T>() for every record type of the list, in order.
template <class F, class... T> void ForEachRecordType(CRecordTypes<T...>, F&& f)
{
    (f.template operator()<T>(), ...);
}

// Whether R is one of the list's types.
template <class R, class... T> constexpr bool HasRecordType(CRecordTypes<T...>)
{
    return (std::is_same_v<R, T> || ...);
}

// One record of each type of the list, as a tuple (reached with std::get<T>).
template <class List> struct CRecordTupleOf;
template <class... T> struct CRecordTupleOf<CRecordTypes<T...>>
{
    using Type = std::tuple<T...>;
};
template <class List> using CRecordTuple = typename CRecordTupleOf<List>::Type;

// The list with one more type at its end.
template <class List, class R> struct CRecordTypesWithOf;
template <class... T, class R> struct CRecordTypesWithOf<CRecordTypes<T...>, R>
{
    using Type = CRecordTypes<T..., R>;
};
template <class List, class R> using CRecordTypesWith = typename CRecordTypesWithOf<List, R>::Type;
