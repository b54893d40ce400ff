/*
 * Keeps a product's fields behind a pointer and copies them through JSON. Product declares no move
 * constructor, so even std::move() or a growing vector makes such a full copy, and the source
 * keeps its fields.
 */
#include "cloud/payment/catalog/Product.h"

#include <utility>

#include "cloud/payment/catalog/ProductImpl.h"

namespace qcs::catalog {

Product::Product(const util::JSON& json) : m_impl(std::make_unique<ProductImpl>(json)) {}

Product::Product(const Product& other) {
    // toJSON() writes "productId" and "productType" in every case, the two members that the
    // ProductImpl constructor requires.
    util::JSON json;
    other.toJSON(json);
    m_impl = std::make_unique<ProductImpl>(json);
}

Product& Product::operator=(Product other) noexcept {
    // other is a finished copy by now, so a copy that throws leaves this product as it was.
    swap(other);
    return *this;
}

// Defaulted here, where ProductImpl is complete, as unique_ptr needs for deleting it.
Product::~Product() = default;

void Product::swap(Product& other) noexcept {
    m_impl.swap(other.m_impl);
}

void Product::toJSON(util::JSON& out) const {
    m_impl->toJSON(out);
}

const std::string& Product::getId() const {
    return m_impl->productId;
}

const std::string& Product::getProviderProductId() const {
    return m_impl->providerProductId;
}

const std::string& Product::getProductToken() const {
    return m_impl->productToken;
}

const std::string& Product::getName() const {
    return m_impl->providerName;
}

const std::string& Product::getPrice() const {
    return m_impl->price;
}

float Product::getReferencePrice() const {
    return m_impl->referencePrice;
}

const std::string& Product::getDescription() const {
    return m_impl->description;
}

const std::map<std::string, std::string>& Product::getClientData() const {
    return m_impl->clientData;
}

void Product::setProviderInfo(const std::string& name, const std::string& price, const std::string& description) {
    m_impl->providerName = name;
    m_impl->price = price;
    m_impl->description = description;
}

}  // namespace qcs::catalog
