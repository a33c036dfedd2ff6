#pragma once

// Declaring a model class's stored fields once.
//
// A model class lists its fields in one macro, in declaration order (which
// is the stored layout: never reorder or reuse an entry):
//
//   #define QB_RECEIPT_TAG_FIELDS(attribute, toOne, toMany)
//       attribute(id, setId, QUuid, newUUID)
//       attribute(name, setName, QString, QString())
//       attribute(colorHex, setColorHex, std::optional<QString>, absent)
//       toMany(receipts, setReceipts, Receipt, tags, inverseSide)
//
// and expands it twice: QB_MODEL_FIELDS(Class, LIST) inside the class (the
// `Field` enumeration, every accessor, and schemaMetadata()), and
// QB_MODEL_FIELD_DEFINITIONS(Class, LIST) in the class's own source file
// (the schema description and the relationship accessors, which need the
// related classes complete). The enumeration, the schema and the accessors
// therefore cannot disagree, and a default or accessor of the wrong type
// does not compile.
//
//   attribute(name, setter, Type, default [, options])
//       Type is a stored value type (QUuid, QString, bool, qint64, double,
//       Decimal, Date, QByteArray, or a type with a Storage specialization
//       of its own), or std::optional of one for an optional field.
//       default: `absent` (optional fields only), `newUUID`, `now`, or a
//       value of Type's value type. options: `lazy` (not read with the row)
//       and/or `external` (large values kept in a file beside the store),
//       combined with |.
//   toOne(name, setter, Destination, inverse, rule)
//   toMany(name, setter, Destination, inverse, rule)
//       rule: `cascade` or `nullify` on the side that declares the pair's
//       details, `inverseSide` on the other.
//
// Comments inside the list must be /* */ comments (a // comment would end
// the macro).

#include "PersistentModel.h"
#include "Schema.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <type_traits>

namespace qb::objectstore::fields {

// How a C++ value type is stored: its attribute type and the conversions to
// and from the stored value. Specialize it for a value kept in another form
// (a list kept as encoded bytes, say).
template <typename T>
struct Storage;

template <typename T, AttributeType storedType>
struct PlainStorage {
    static constexpr AttributeType type = storedType;
    static AttributeValue toStored(const T& value) { return AttributeValue(value); }
    // An absent or mistyped stored value reads as the type's fallback.
    static T fromStored(const AttributeValue& stored)
    {
        if (const T* typed = std::get_if<T>(&stored))
            return *typed;
        return T{};
    }
    static bool isStored(const AttributeValue& stored) { return std::holds_alternative<T>(stored); }
};

template <>
struct Storage<QUuid> : PlainStorage<QUuid, AttributeType::uuid> {};
template <>
struct Storage<QString> : PlainStorage<QString, AttributeType::string> {};
template <>
struct Storage<bool> : PlainStorage<bool, AttributeType::boolean> {};
template <>
struct Storage<qint64> : PlainStorage<qint64, AttributeType::integer64> {};
template <>
struct Storage<double> : PlainStorage<double, AttributeType::double_> {};
template <>
struct Storage<Decimal> : PlainStorage<Decimal, AttributeType::decimal> {};
template <>
struct Storage<Date> : PlainStorage<Date, AttributeType::date> {};
template <>
struct Storage<QByteArray> : PlainStorage<QByteArray, AttributeType::binary> {};

// A field's declared type: optional or not, and the stored value type.
template <typename T>
struct Declared {
    static constexpr bool optional = false;
    using Value = T;
};
template <typename T>
struct Declared<std::optional<T>> {
    static constexpr bool optional = true;
    using Value = T;
};

// Defaults that are not plain values.
struct Absent {};
struct NewUUID {};
struct Now {};
namespace defaults {
inline constexpr Absent absent;
inline constexpr NewUUID newUUID;
inline constexpr Now now;
} // namespace defaults

template <typename T>
DefaultValue makeDefault(Absent)
{
    static_assert(Declared<T>::optional, "a required field needs a default");
    return DefaultValue::absent();
}
template <typename T>
DefaultValue makeDefault(NewUUID)
{
    static_assert(std::is_same_v<typename Declared<T>::Value, QUuid>, "newUUID is a default of QUuid fields");
    return DefaultValue::newUUID();
}
template <typename T>
DefaultValue makeDefault(Now)
{
    static_assert(std::is_same_v<typename Declared<T>::Value, Date>, "now is a default of Date fields");
    return DefaultValue::now();
}
template <typename T, typename V>
DefaultValue makeDefault(const V& value)
{
    using Value = typename Declared<T>::Value;
    static_assert(std::is_same_v<V, Value>, "the default's type differs from the field's");
    return DefaultValue::of(Storage<Value>::toStored(value));
}

namespace options {
enum Options : unsigned { none = 0, lazy = 1, external = 2 };
constexpr Options operator|(Options a, Options b)
{
    return static_cast<Options>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
} // namespace options
using options::Options;

template <typename T>
PropertyDescription describeAttribute(QString name, DefaultValue defaultValue, Options flags)
{
    using Value = typename Declared<T>::Value;
    PropertyDescription p = Declared<T>::optional
                                ? optionalAttribute(std::move(name), Storage<Value>::type)
                                : attribute(std::move(name), Storage<Value>::type, std::move(defaultValue));
    if (Declared<T>::optional)
        p.defaultValue = std::move(defaultValue);
    if (flags & options::external)
        p = externallyStored(std::move(p));
    if (flags & options::lazy)
        p = loadedLazily(std::move(p));
    return p;
}

enum class Rule { inverseSide, nullify, cascade };
namespace rules {
inline constexpr Rule inverseSide = Rule::inverseSide;
inline constexpr Rule nullify = Rule::nullify;
inline constexpr Rule cascade = Rule::cascade;
} // namespace rules

inline PropertyDescription describeRelationship(bool many, QString name, QString destination, QString inverse,
                                                Rule rule)
{
    if (rule == Rule::inverseSide) {
        return many ? toMany(std::move(name), std::move(destination), std::move(inverse))
                    : toOne(std::move(name), std::move(destination), std::move(inverse));
    }
    const DeleteRule deleteRule = rule == Rule::cascade ? DeleteRule::cascade : DeleteRule::nullify;
    return many ? toMany(std::move(name), std::move(destination), std::move(inverse), deleteRule)
                : toOne(std::move(name), std::move(destination), std::move(inverse), deleteRule);
}

} // namespace qb::objectstore::fields

// Expansion helpers; not for direct use.
#define QB_FIELDS_IGNORE(...)
#define QB_FIELDS_ENUM_ATTRIBUTE(name, ...) name,
#define QB_FIELDS_ENUM_RELATIONSHIP(name, ...) name,
#define QB_FIELDS_DECLARE_ATTRIBUTE(name, setter, Type, ...)                                                 \
    Type name() const                                                                                        \
    {                                                                                                        \
        return fieldValue<Type>(Field::name);                                                                \
    }                                                                                                        \
    void setter(const Type& value)                                                                           \
    {                                                                                                        \
        setFieldValue<Type>(Field::name, value);                                                             \
    }
#define QB_FIELDS_DECLARE_TO_ONE(name, setter, Destination, ...)                                             \
    std::shared_ptr<Destination> name() const;                                                               \
    void setter(const std::shared_ptr<Destination>& value);
#define QB_FIELDS_DECLARE_TO_MANY(name, setter, Destination, ...)                                            \
    QList<std::shared_ptr<Destination>> name() const;                                                        \
    void setter(const QList<std::shared_ptr<Destination>>& value);
#define QB_FIELDS_DESCRIBE_ATTRIBUTE(name, setter, Type, defaultValue, ...)                                  \
    ::qb::objectstore::fields::describeAttribute<Type>(                                                      \
        QStringLiteral(#name),                                                                               \
        [] {                                                                                                 \
            using namespace ::qb::objectstore::fields::defaults;                                             \
            return ::qb::objectstore::fields::makeDefault<Type>(defaultValue);                               \
        }(),                                                                                                 \
        [] {                                                                                                 \
            using namespace ::qb::objectstore::fields::options;                                              \
            return Options(none __VA_OPT__(|) __VA_ARGS__);                                                  \
        }()),
#define QB_FIELDS_DESCRIBE_TO_ONE(name, setter, Destination, inverse, rule)                                  \
    ::qb::objectstore::fields::describeRelationship(false, QStringLiteral(#name),                            \
                                                    QStringLiteral(#Destination), QStringLiteral(#inverse),  \
                                                    ::qb::objectstore::fields::rules::rule),
#define QB_FIELDS_DESCRIBE_TO_MANY(name, setter, Destination, inverse, rule)                                 \
    ::qb::objectstore::fields::describeRelationship(true, QStringLiteral(#name),                             \
                                                    QStringLiteral(#Destination), QStringLiteral(#inverse),  \
                                                    ::qb::objectstore::fields::rules::rule),
#define QB_FIELDS_DEFINE_TO_ONE(name, setter, Destination, ...)                                              \
    std::shared_ptr<Destination> QbFieldOwner::name() const                                                  \
    {                                                                                                        \
        return relatedAs<Destination>(Field::name);                                                          \
    }                                                                                                        \
    void QbFieldOwner::setter(const std::shared_ptr<Destination>& value)                                     \
    {                                                                                                        \
        setRelated(Field::name, value);                                                                      \
    }
#define QB_FIELDS_DEFINE_TO_MANY(name, setter, Destination, ...)                                             \
    QList<std::shared_ptr<Destination>> QbFieldOwner::name() const                                           \
    {                                                                                                        \
        return relatedListAs<Destination>(Field::name);                                                      \
    }                                                                                                        \
    void QbFieldOwner::setter(const QList<std::shared_ptr<Destination>>& value)                              \
    {                                                                                                        \
        setRelatedListOf(Field::name, value);                                                                \
    }

// Inside the class, in a public section: the `Field` enumeration (each
// value the field's index in the entity), the accessors, schemaMetadata(),
// and the two constructors the store and make() use (private).
#define QB_MODEL_FIELDS(Class, LIST)                                                                         \
    enum class Field : int {                                                                                 \
        LIST(QB_FIELDS_ENUM_ATTRIBUTE, QB_FIELDS_ENUM_RELATIONSHIP, QB_FIELDS_ENUM_RELATIONSHIP)             \
    };                                                                                                       \
    /* The entity's schema description: its fields with types, defaults and relationships. */                \
    static const ::qb::objectstore::EntityDescription& schemaMetadata();                                     \
    LIST(QB_FIELDS_DECLARE_ATTRIBUTE, QB_FIELDS_DECLARE_TO_ONE, QB_FIELDS_DECLARE_TO_MANY)                   \
                                                                                                             \
private:                                                                                                     \
    /* A new object: the base applies the defaults. */                                                       \
    Class()                                                                                                  \
        : PersistentModel(schemaMetadata())                                                                  \
    {}                                                                                                       \
    /* An object for an existing record, made by the store. */                                               \
    explicit Class(ForRecord tag)                                                                            \
        : PersistentModel(schemaMetadata(), tag)                                                             \
    {}                                                                                                       \
                                                                                                             \
public:

// In the class's source file, at namespace scope (one model per file).
#define QB_MODEL_FIELD_DEFINITIONS(Class, LIST)                                                              \
    namespace {                                                                                              \
    using QbFieldOwner = Class;                                                                              \
    }                                                                                                        \
    const ::qb::objectstore::EntityDescription& Class::schemaMetadata()                                      \
    {                                                                                                        \
        static const ::qb::objectstore::EntityDescription description(                                       \
            QStringLiteral(#Class),                                                                          \
            {LIST(QB_FIELDS_DESCRIBE_ATTRIBUTE, QB_FIELDS_DESCRIBE_TO_ONE, QB_FIELDS_DESCRIBE_TO_MANY)},     \
            [] { return std::shared_ptr<::qb::objectstore::PersistentModel>(new Class(ForRecord{})); });     \
        return description;                                                                                  \
    }                                                                                                        \
    LIST(QB_FIELDS_IGNORE, QB_FIELDS_DEFINE_TO_ONE, QB_FIELDS_DEFINE_TO_MANY)
