/*
 * Builds ICC profiles in memory with lcms2 and returns them as bytes. For the CMYK profile, two
 * sampler callbacks turn a simple ink model into lookup tables, one for each direction, and both
 * read the same ModelTransforms through the cargo pointer. Its transforms must therefore stay open
 * until both tables have been sampled. The breaking helper works on finished bytes instead and
 * walks the tag table by hand.
 */
#include "CMYKTestProfiles.h"

#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace velmora::testing {

namespace {

// Cargo shared by both samplers. One multiplies by chroma and the other divides by it, so it must
// not be zero.
struct ModelTransforms {
  cmsHTRANSFORM rgbToLab = nullptr;
  cmsHTRANSFORM labToRGB = nullptr;
  double chroma = 1;
};

int cmykToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  const auto* model = static_cast<const ModelTransforms*>(cargo);
  const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
  // Black darkens what each ink leaves over: c = 0.5 with k = 0.5 gives a red of 0.5 × 0.5 = 0.25.
  const double rgb[3] = {(1 - c) * (1 - k), (1 - m) * (1 - k), (1 - y) * (1 - k)};
  cmsCIELab lab;
  cmsDoTransform(model->rgbToLab, rgb, &lab, 1);
  lab.a *= model->chroma;
  lab.b *= model->chroma;
  cmsFloat2LabEncoded(out, &lab);
  return 1;
}

int labToCMYK(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  const auto* model = static_cast<const ModelTransforms*>(cargo);
  cmsCIELab lab;
  cmsLabEncoded2Float(&lab, in);
  lab.a /= model->chroma;
  lab.b /= model->chroma;
  double rgb[3];
  cmsDoTransform(model->labToRGB, &lab, rgb, 1);
  // Dividing by a chroma below 1 can push a colour outside sRGB, so the result is clamped before
  // the inks are worked out.
  for (double& v : rgb)
    v = std::clamp(v, 0.0, 1.0);
  // Black takes the darkness all three channels share. For rgb (0.5, 0.25, 0.5) k is 0.5 and
  // magenta is (1 - 0.25 - 0.5) / 0.5 = 0.5, while cyan and yellow are 0. At k = 1 the divisor
  // would be zero, so the inks are set to 0.
  const double k = 1 - std::max({rgb[0], rgb[1], rgb[2]});
  for (int i = 0; i < 3; ++i) {
    const double ink = k >= 1 ? 0 : (1 - rgb[i] - k) / (1 - k);
    out[i] = static_cast<cmsUInt16Number>(std::lround(std::clamp(ink, 0.0, 1.0) * 65535));
  }
  out[3] = static_cast<cmsUInt16Number>(std::lround(k * 65535));
  return 1;
}

cmsPipeline* tablePipeline(int inputs, int outputs, int gridPoints, cmsSAMPLER16 sampler,
                           ModelTransforms& model) {
  cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, inputs, outputs);
  cmsStage* table = cmsStageAllocCLut16bit(nullptr, gridPoints, inputs, outputs, nullptr);
  cmsStageSampleCLut16bit(table, sampler, &model, 0);
  // The null curves are identities. They are there because lcms2 writes a table tag only for
  // certain stage orders, and curves, table, curves is one of them. The pipeline owns the inserted
  // stages.
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, inputs, nullptr));
  cmsPipelineInsertStage(pipeline, cmsAT_END, table);
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, outputs, nullptr));
  return pipeline;
}

// Takes over the profile and closes it, so the caller must not use the handle again. The first
// save only measures the size.
QByteArray saved(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  QByteArray bytes(size, '\0');
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

std::uint32_t bigEndian32(const QByteArray& bytes, qsizetype at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v = (v << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return v;
}

} // namespace

QByteArray makeCMYKProfile(const QString& description, double chroma) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  ModelTransforms model;
  model.chroma = chroma;
  model.rgbToLab =
      cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  model.labToRGB =
      cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);

  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(profile, 4.3);
  cmsSetDeviceClass(profile, cmsSigOutputClass);
  cmsSetColorSpace(profile, cmsSigCmykData);
  cmsSetPCS(profile, cmsSigLabData);

  cmsMLU* text = cmsMLUalloc(nullptr, 1);
  const std::wstring wide = description.isEmpty() ? L"   " : description.toStdWString();
  cmsMLUsetWide(text, "en", "US", wide.c_str());
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
  cmsMLUfree(text);
  cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());

  // The grid counts are per input: 11 steps over four inks make 14641 nodes, 17 over three Lab
  // channels make 4913.
  cmsPipeline* toPCS = tablePipeline(4, 3, 11, cmykToLab, model);
  cmsPipeline* toDevice = tablePipeline(3, 4, 17, labToCMYK, model);
  cmsWriteTag(profile, cmsSigAToB0Tag, toPCS);
  cmsWriteTag(profile, cmsSigBToA0Tag, toDevice);
  cmsPipelineFree(toPCS);
  cmsPipelineFree(toDevice);

  cmsDeleteTransform(model.rgbToLab);
  cmsDeleteTransform(model.labToRGB);
  cmsCloseProfile(srgb);
  cmsCloseProfile(lab);
  return saved(profile);
}

QByteArray makeRGBProfile() {
  return saved(cmsCreate_sRGBProfile());
}

QByteArray makeGreyProfile() {
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsHPROFILE grey = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
  cmsFreeToneCurve(gamma);
  return saved(grey);
}

QByteArray withBrokenOutputTable(const QByteArray& profile) {
  QByteArray broken = profile;
  // The 128-byte header is followed by a tag count and then by 12-byte entries of signature,
  // offset and size, so entry 2 starts at 132 + 24 = 156.
  const std::uint32_t tags = bigEndian32(profile, 128);
  for (std::uint32_t i = 0; i < tags; ++i) {
    const qsizetype entry = 132 + qsizetype(i) * 12;
    if (bigEndian32(profile, entry) != cmsSigBToA0Tag)
      continue;
    const qsizetype offset = bigEndian32(profile, entry + 4);
    const qsizetype size = bigEndian32(profile, entry + 8);
    // Only the tag's content is overwritten. Its entry and the file length stay as they were, and
    // a profile without this tag comes back unchanged.
    for (qsizetype at = offset; at < offset + size; ++at)
      broken[at] = char(0xEE);
  }
  return broken;
}

} // namespace velmora::testing
