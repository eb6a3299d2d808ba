/*
 * Builds, reads and compares the values whose payload needs more than a plain variant lookup,
 * mainly the containers. These sit behind shared pointers to const data, so a pointer from
 * arrayValue(), dictValue() or find() holds only while some PV shares that container. The literal
 * indices are positions in Storage and must move with it.
 */
#include "backup/PV.h"

PV PV::makeArray(Array value) {
    return PV(Storage(std::in_place_index<7>, std::make_shared<const Array>(std::move(value))));
}

PV PV::makeDict(Dict value) {
    return PV(Storage(std::in_place_index<8>, std::make_shared<const Dict>(std::move(value))));
}

std::optional<qint64> PV::uidValue() const {
    if (const auto* uid = std::get_if<6>(&m_storage))
        return uid->value;
    return std::nullopt;
}

const PV::Array* PV::arrayValue() const {
    const auto* box = std::get_if<7>(&m_storage);
    return box != nullptr ? box->get() : nullptr;
}

const PV::Dict* PV::dictValue() const {
    const auto* box = std::get_if<8>(&m_storage);
    return box != nullptr ? box->get() : nullptr;
}

const PV* PV::find(const QString& key) const {
    const Dict* dict = dictValue();
    if (dict == nullptr)
        return nullptr;
    const auto it = dict->find(key);
    return it != dict->end() ? &it->second : nullptr;
}

bool PV::operator==(const PV& other) const {
    if (m_storage.index() != other.m_storage.index())
        return false;
    // The variant's own comparison would compare shared pointers by address, so containers are
    // compared by content, recursively.
    if (const Array* array = arrayValue()) {
        const Array* theirs = other.arrayValue();
        return array == theirs || *array == *theirs;
    }
    if (const Dict* dict = dictValue()) {
        const Dict* theirs = other.dictValue();
        return dict == theirs || *dict == *theirs;
    }
    return m_storage == other.m_storage;
}
