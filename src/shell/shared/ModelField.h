#pragma once
// Setting a field of a page's model from its view: the model keeps the value and emits its
// changed() signal, so the view's sync() shows it. Used by the models' one-line setters.

#include <QObject>

#include <utility>

namespace ModelField {

// Stores the value and tells the model's views, whatever the value was.
template <class Model, class T, class U> void set(Model* model, T& field, U&& value) {
    field = std::forward<U>(value);
    emit model->changed();
}

// Stores the value and tells the model's views only when it differs from the one held.
template <class Model, class T, class U> void update(Model* model, T& field, U&& value) {
    if (field == value)
        return;
    set(model, field, std::forward<U>(value));
}

} // namespace ModelField
