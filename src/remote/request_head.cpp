// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/request_head.h"

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "remote/remote_limits.h"

namespace orbilux::remote {

namespace http = boost::beast::http;

struct RequestHeadReader::Parser {
    http::request_parser<http::empty_body> parser;
};

RequestHeadReader::RequestHeadReader() : parser_(std::make_unique<Parser>()) {
    parser_->parser.header_limit(static_cast<std::uint32_t>(kMaxRequestHeadBytes));
    parser_->parser.eager(false);
}

RequestHeadReader::~RequestHeadReader() = default;

RequestHeadReader::State RequestHeadReader::Feed(std::string_view bytes) {
    if (state_ != State::kMore) {
        return state_;
    }
    pending_.append(bytes);
    http::request_parser<http::empty_body>& parser = parser_->parser;
    while (!pending_.empty() && !parser.is_header_done()) {
        boost::beast::error_code error;
        const std::size_t used =
            parser.put(boost::asio::const_buffer(pending_.data(), pending_.size()), error);
        pending_.erase(0, used);
        if (error == http::error::need_more) {
            break;
        }
        if (error == http::error::header_limit) {
            return state_ = State::kTooLarge;
        }
        if (error) {
            return state_ = State::kMalformed;
        }
    }
    if (pending_.size() > kMaxRequestHeadBytes) {
        return state_ = State::kTooLarge;
    }
    if (!parser.is_header_done()) {
        return state_;
    }
    const http::request<http::empty_body>& request = parser.get();
    head_.method = std::string(request.method_string());
    head_.target = std::string(request.target());
    head_.host = std::string(request[http::field::host]);
    head_.origin = std::string(request[http::field::origin]);
    head_.cookie = std::string(request[http::field::cookie]);
    head_.websocket = boost::beast::websocket::is_upgrade(request);
    return state_ = State::kDone;
}

std::string CookieValue(std::string_view cookie_header, std::string_view name) {
    while (!cookie_header.empty()) {
        const std::size_t end = cookie_header.find(';');
        std::string_view pair = cookie_header.substr(0, end);
        cookie_header =
            end == std::string_view::npos ? std::string_view{} : cookie_header.substr(end + 1);
        while (pair.starts_with(' ')) {
            pair.remove_prefix(1);
        }
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
            return std::string(pair.substr(equals + 1));
        }
    }
    return {};
}

std::string QueryValue(std::string_view target, std::string_view name) {
    const std::size_t mark = target.find('?');
    if (mark == std::string_view::npos) {
        return {};
    }
    std::string_view query = target.substr(mark + 1);
    while (!query.empty()) {
        const std::size_t end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
            return std::string(pair.substr(equals + 1));
        }
    }
    return {};
}

std::string_view TargetPath(std::string_view target) {
    return target.substr(0, target.find('?'));
}

}  // namespace orbilux::remote
