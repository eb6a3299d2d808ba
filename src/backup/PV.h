#pragma once
// One value decoded from a binary property list by BPlist. Containers are held behind shared
// pointers, so values nest freely and copies are cheap; every malformed piece decodes to null.

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class PV {
public:
    enum class Kind { boolean, integer, real, string, data, uid, array, dict, null };
    using Array = std::vector<PV>;
    using Dict = std::map<QString, PV>;

    PV() = default; // null

    static PV makeBool(bool value) { return PV(Storage(std::in_place_index<1>, value)); }
    static PV makeInt(qint64 value) { return PV(Storage(std::in_place_index<2>, value)); }
    static PV makeReal(double value) { return PV(Storage(std::in_place_index<3>, value)); }
    static PV makeString(QString value) { return PV(Storage(std::in_place_index<4>, std::move(value))); }
    static PV makeData(QByteArray value) { return PV(Storage(std::in_place_index<5>, std::move(value))); }
    static PV makeUid(qint64 value) { return PV(Storage(std::in_place_index<6>, Uid{value})); }
    static PV makeArray(Array value);
    static PV makeDict(Dict value);

    Kind kind() const { return static_cast<Kind>((m_storage.index() + 8) % 9); }
    bool isNull() const { return m_storage.index() == 0; }

    // Each accessor gives the payload when the value is of that kind, else nothing.
    std::optional<bool> boolValue() const { return get<1>(); }
    std::optional<qint64> intValue() const { return get<2>(); }
    std::optional<double> realValue() const { return get<3>(); }
    const QString* stringValue() const { return std::get_if<4>(&m_storage); }
    const QByteArray* dataValue() const { return std::get_if<5>(&m_storage); }
    std::optional<qint64> uidValue() const;
    const Array* arrayValue() const;
    const Dict* dictValue() const;

    // The value under `key` of a dictionary; nothing for a missing key or another kind.
    const PV* find(const QString& key) const;

    bool operator==(const PV& other) const;

private:
    struct Uid {
        qint64 value;
        bool operator==(const Uid&) const = default;
    };
    using Storage = std::variant<std::monostate, bool, qint64, double, QString, QByteArray, Uid,
                                 std::shared_ptr<const Array>, std::shared_ptr<const Dict>>;

    explicit PV(Storage value) : m_storage(std::move(value)) {}

    template <std::size_t I> auto get() const -> std::optional<std::variant_alternative_t<I, Storage>> {
        if (const auto* value = std::get_if<I>(&m_storage))
            return *value;
        return std::nullopt;
    }

    Storage m_storage;
};
