/*
 * Loads libheif at run time and fills a table of function pointers, giving callers either a
 * complete table or null. The whole load sits in the initialiser of a static, so it runs once,
 * other threads wait for it to finish, and a failed load is remembered rather than tried again.
 * Once the returned pointer has been checked, its entries can be used without checking them one by
 * one.
 */
#include "Platform/Pictures/HeifLibrary.h"

#include <QLibrary>

namespace sol::pictures {

const HeifLibrary* HeifLibrary::get()
{
    static const HeifLibrary* const library = []() -> const HeifLibrary* {
        // Never unloaded: the functions stay valid for the whole process.
        static QLibrary file(QStringLiteral(SOL_HEIF_LIBRARY));
        if (!file.load())
            return nullptr;
        static HeifLibrary api;
        bool complete = true;
        // Takes the pointer by reference so that its declared type, which comes from the libheif
        // header, decides the cast; remove_reference_t strips the reference that decltype reports
        // for the parameter.
        auto resolve = [&complete](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(file.resolve(name));
            // One missing symbol keeps this false, whatever the later ones give.
            complete = complete && function;
        };
        resolve(api.check_filetype, "heif_check_filetype");
        resolve(api.context_alloc, "heif_context_alloc");
        resolve(api.context_free, "heif_context_free");
        resolve(api.context_set_maximum_image_size_limit, "heif_context_set_maximum_image_size_limit");
        resolve(api.context_read_from_memory_without_copy, "heif_context_read_from_memory_without_copy");
        resolve(api.context_get_primary_image_handle, "heif_context_get_primary_image_handle");
        resolve(api.context_get_encoder_for_format, "heif_context_get_encoder_for_format");
        resolve(api.context_encode_image, "heif_context_encode_image");
        resolve(api.context_write, "heif_context_write");
        resolve(api.image_handle_release, "heif_image_handle_release");
        resolve(api.image_handle_get_width, "heif_image_handle_get_width");
        resolve(api.image_handle_get_height, "heif_image_handle_get_height");
        resolve(api.decoding_options_alloc, "heif_decoding_options_alloc");
        resolve(api.decoding_options_free, "heif_decoding_options_free");
        resolve(api.decode_image, "heif_decode_image");
        resolve(api.image_create, "heif_image_create");
        resolve(api.image_add_plane, "heif_image_add_plane");
        resolve(api.image_get_width, "heif_image_get_width");
        resolve(api.image_get_height, "heif_image_get_height");
        resolve(api.image_get_plane, "heif_image_get_plane");
        resolve(api.image_get_plane_readonly, "heif_image_get_plane_readonly");
        resolve(api.image_release, "heif_image_release");
        resolve(api.encoder_release, "heif_encoder_release");
        return complete ? &api : nullptr;
    }();
    return library;
}

} // namespace sol::pictures
