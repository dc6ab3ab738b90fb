// The glTF import's animations: each one a track group sampled at 30 frames a second, a track
// per animated node with its translation, rotation and scale curves (linear or step); a weights
// channel is kept for the morph curves of its node's mesh.
#include "platform/granny/gltf_import_parts.h"

#include <algorithm>

namespace
{
// Sampling step of every animation: 30 frames a second.
constexpr granny_real32 ANIMATION_TIME_STEP = 1.0f / 30.0f;

// ImportChannel maps a channel's path name to one of these, and ReadCurve chooses the value width
// from it. The first three have a curve in a transform track. Weights have none, so both methods
// treat them apart.
enum eChannelPath
{
    ePathTranslation,
    ePathRotation,
    ePathScale,
    ePathWeights,
};
} // namespace

// Checks the key times, then the values, and only then hands both arrays to the store and fills
// the curve, so a failed read leaves the curve as it was. For weights only lastTime is set.
bool CGltfImport::ReadCurve(const tinygltf::AnimationSampler& sampler, int path,
                            granny_curve2* curve, granny_real32* lastTime)
{
    // Open writes mReason itself, so a failure returns false directly instead of going through
    // Fail.
    CAccessor input;
    if (!input.Open(m, sampler.input, {TINYGLTF_TYPE_SCALAR}, FLOAT_ONLY, "animation key times",
                    &mReason))
    {
        return false;
    }
    // A cubic spline sampler stores three values per key (in-tangent, value, out-tangent).
    // Refusing it here gives a clear reason; otherwise the count check below would report a
    // mismatch.
    if (sampler.interpolation == "CUBICSPLINE")
    {
        return Fail("cubic spline animation curves are not read (use LINEAR or STEP)");
    }
    // An empty interpolation counts as LINEAR, the glTF default, and gets degree 1 at the end.
    if (!sampler.interpolation.empty() && sampler.interpolation != "LINEAR" &&
        sampler.interpolation != "STEP")
    {
        return Fail("animation interpolation \"" + sampler.interpolation + "\" is not known");
    }
    std::vector<granny_real32> knots(input.Count());
    for (size_t k = 0; k < knots.size(); ++k)
    {
        knots[k] = input.Float(k, 0);
        // Zero and equal neighbours pass: 0, 0.5, 0.5 is accepted, while 0.5, 0.4 is refused.
        if (knots[k] < 0.0f || (k > 0 && knots[k] < knots[k - 1]))
        {
            return Fail("animation key times must be positive and in order");
        }
    }
    *lastTime = knots.back();
    // The weight values are not read here, but their last key time still lengthens the animation.
    if (path == ePathWeights)
    {
        return true;
    }
    const int dimension = path == ePathRotation ? 4 : 3;
    CAccessor output;
    // Rotations may also come as integers, which Float scales when they are normalised: a signed
    // byte of 127 reads as 1.0.
    if (!output.Open(
            m, sampler.output, {path == ePathRotation ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3},
            path == ePathRotation ? FLOAT_OR_NORMAL : FLOAT_ONLY, "animation values", &mReason))
    {
        return false;
    }
    // The loop below reads one value for each key, so a shorter output would be read past its end.
    if (output.Count() != knots.size())
    {
        return Fail("an animation curve has " + std::to_string(output.Count()) + " values for " +
                    std::to_string(knots.size()) + " key times");
    }
    // The values lie flat, key after key: component 1 of rotation key 2 is at 2 * 4 + 1 = 9.
    std::vector<granny_real32> controls(knots.size() * dimension);
    for (size_t k = 0; k < knots.size(); ++k)
    {
        for (int c = 0; c < dimension; ++c)
        {
            controls[k * dimension + c] = output.Float(k, c);
        }
        // Quaternions scaled from integers are only roughly of unit length, so each is normalised
        // in place.
        if (path == ePathRotation)
        {
            GrannyNormalizeQuaternion(&controls[k * dimension]);
        }
    }
    // The store owns the arrays from here on. The locals are moved from, so pointers and count are
    // taken from the stored vectors.
    s.reals.push_back(std::move(knots));
    curve->Knots = s.reals.back().data();
    curve->KnotCount = static_cast<granny_int32>(s.reals.back().size());
    s.reals.push_back(std::move(controls));
    curve->Controls = s.reals.back().data();
    curve->Dimension = dimension;
    // Degree 0 holds a value until the next key; degree 1 blends linearly between keys.
    curve->Degree = sampler.interpolation == "STEP" ? 0 : 1;
    return true;
}

// Finds or adds the track of the channel's node, picks the curve for its path and lets ReadCurve
// fill it. The duration only ever grows, to the latest key time seen so far.
bool CGltfImport::ImportChannel(const tinygltf::Animation& a,
                                const tinygltf::AnimationChannel& channel,
                                std::vector<granny_transform_track>* tracks,
                                granny_real32* duration)
{
    if (channel.target_node < 0)
    {
        return true; // a channel without a node animates nothing
    }
    // NodeName and the sampler lookup below index without a check of their own, so both indices
    // must be proved here.
    if (channel.target_node >= static_cast<int>(m.nodes.size()) || channel.sampler < 0 ||
        channel.sampler >= static_cast<int>(a.samplers.size()))
    {
        return Fail("an animation channel names a node or sampler that does not exist");
    }
    static const std::map<std::string, int> paths = {{"translation", ePathTranslation},
                                                     {"rotation", ePathRotation},
                                                     {"scale", ePathScale},
                                                     {"weights", ePathWeights}};
    auto path = paths.find(channel.target_path);
    if (path == paths.end())
    {
        return Fail("animation path \"" + channel.target_path + "\" is not known");
    }
    const std::string bone = NodeName(channel.target_node);
    auto track = std::find_if(tracks->begin(), tracks->end(),
                              [&](const granny_transform_track& t) { return bone == t.Name; });
    // A weights channel adds no track, so an animation that only morphs ends up with an empty
    // track group.
    if (path->second != ePathWeights && track == tracks->end())
    {
        // push_back can invalidate the iterator, so it is taken again. The new track's curves
        // start zeroed, and a path without a channel stays that way.
        tracks->push_back(granny_transform_track{s.AddString(bone), 0, {}, {}, {}});
        track = tracks->end() - 1;
    }
    // Gives ReadCurve a target for weights. The track may be the end iterator in that case, and
    // choosing this curve keeps it from being dereferenced.
    granny_curve2 ignored = {};
    granny_curve2* curve = path->second == ePathTranslation ? &track->PositionCurve
                           : path->second == ePathRotation  ? &track->OrientationCurve
                           : path->second == ePathScale     ? &track->ScaleShearCurve
                                                            : &ignored;
    granny_real32 last = 0.0f;
    if (!ReadCurve(a.samplers[channel.sampler], path->second, curve, &last))
    {
        return false;
    }
    *duration = std::max(*duration, last);
    return true;
}

// Run calls this before the models and morph curves, so mWeightsOfNode is complete by the time
// ImportMorphCurves runs.
bool CGltfImport::ImportAnimations()
{
    for (size_t i = 0; i < m.animations.size(); ++i)
    {
        const tinygltf::Animation& a = m.animations[i];
        std::vector<granny_transform_track> tracks;
        granny_real32 duration = 0.0f;
        for (const tinygltf::AnimationChannel& channel : a.channels)
        {
            if (!ImportChannel(a, channel, &tracks, &duration))
            {
                return false;
            }
            // Only indices are kept. If animations 0 and 2 both morph node 5, the entry stays with
            // animation 0.
            if (channel.target_path == "weights" &&
                mWeightsOfNode.find(channel.target_node) == mWeightsOfNode.end())
            {
                mWeightsOfNode[channel.target_node] = TWeightsChannel{channel.sampler, int(i)};
            }
        }
        // The group points into the stored tracks, so they are moved before their address is
        // taken. The lists hold addresses of stored elements, which must therefore stay in place
        // while later animations are added.
        s.tracks.push_back(std::move(tracks));
        granny_track_group group = {};
        const std::string name = a.name.empty() ? "animation" + std::to_string(i) : a.name;
        group.Name = s.AddString(name);
        group.TransformTrackCount = static_cast<granny_int32>(s.tracks.back().size());
        group.TransformTracks = s.tracks.back().data();
        s.trackGroups.push_back(group);
        s.trackGroupList.push_back(&s.trackGroups.back());
        granny_animation animation = {};
        animation.Name = group.Name;
        animation.Duration = duration;
        animation.TimeStep = ANIMATION_TIME_STEP;
        animation.Oversampling = 1.0f;
        animation.TrackGroupCount = 1;
        // TrackGroups is an array of pointers; with a count of 1, the address of the newest list
        // entry serves as that array.
        animation.TrackGroups = &s.trackGroupList.back();
        s.animations.push_back(animation);
        s.animationList.push_back(&s.animations.back());
    }
    return true;
}
