#pragma once
// libheif, opened on first use instead of linked into the program: the
// library and the codecs it brings (HEVC and AV1 decoders and encoders) took
// a launch tens of milliseconds to load and relocate, while only HEIC
// pictures need them. The functions are resolved once for the process, on
// whichever thread asks first; when the library or one of its functions is
// missing there is none, and HEIC pictures are then neither read nor written.
#include <libheif/heif.h>

namespace sol::pictures {

struct HeifLibrary
{
    decltype(&heif_check_filetype) check_filetype;
    decltype(&heif_context_alloc) context_alloc;
    decltype(&heif_context_free) context_free;
    decltype(&heif_context_set_maximum_image_size_limit) context_set_maximum_image_size_limit;
    decltype(&heif_context_read_from_memory_without_copy) context_read_from_memory_without_copy;
    decltype(&heif_context_get_primary_image_handle) context_get_primary_image_handle;
    decltype(&heif_context_get_encoder_for_format) context_get_encoder_for_format;
    decltype(&heif_context_encode_image) context_encode_image;
    decltype(&heif_context_write) context_write;
    decltype(&heif_image_handle_release) image_handle_release;
    decltype(&heif_image_handle_get_width) image_handle_get_width;
    decltype(&heif_image_handle_get_height) image_handle_get_height;
    decltype(&heif_decoding_options_alloc) decoding_options_alloc;
    decltype(&heif_decoding_options_free) decoding_options_free;
    decltype(&heif_decode_image) decode_image;
    decltype(&heif_image_create) image_create;
    decltype(&heif_image_add_plane) image_add_plane;
    decltype(&heif_image_get_width) image_get_width;
    decltype(&heif_image_get_height) image_get_height;
    decltype(&heif_image_get_plane) image_get_plane;
    decltype(&heif_image_get_plane_readonly) image_get_plane_readonly;
    decltype(&heif_image_release) image_release;
    decltype(&heif_encoder_release) encoder_release;

    // The library, opened on the first call; null when it cannot be used.
    static const HeifLibrary* get();
};

} // namespace sol::pictures
