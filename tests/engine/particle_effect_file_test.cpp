// Effect definition files read into a particle manager: particle, emitter and effect
// definitions with their names resolved, defaults, pages and tiles, time windows, unknown tags,
// the file's errors, and the two table limits the reader keeps (128 definitions, 32 FX points).
#include "particle_fixture.h"

#include <cstring>
#include <string>

namespace
{
using ParticleEffectFileTest = test::ParticleTest;

// Feeds small effect texts to the manager's constructor and compares the tables it fills with the
// text. Load writes the text as fx.fxf and keeps the manager in the fixture; tests of a missing
// file, a folder or a fatal error construct their own. Names become indices while the file is
// read: an emitter's particles point into mParticleDefs and an effect's emitters into
// mEmitterDefs. What the reader only warns about is looked up in the log afterwards.
const char* const EFFECT_FILE = R"(TEX0 sparks.tga
TEX1 smoke.tga
TILES0 8
TILES1 2
[SPARK]
VelBase 0 2.5 0
VelRand 1, 1, 1
SizeBase 3
RBase 250
ABase 200
ARand 55
TexBase 2
TexWalk 1
AFadeBase -8
LifeBase 20
LifeRand 10
SizeDelta 0.95
Gravity -0.05
Emission 0.5
EmissionArea 4 0 4
Type 0
[smoke]
Type 1
Emission 2
Bogus 7
[$TRAIL]
PARTICLE spark
PARTICLE SMOKE
START 3
END 7
[$POINT]
PARTICLE smoke
START 5
[$TRAIL]
PARTICLE smoke
[%BURST]
EMITTER trail
TRAIL0> 0.0
TRAIL0< 0.5
TRAIL1> 1.0
TRAIL1< 1.2
TRAIL2< 1.5
EMITTER POINT
MAXTIME 2.0
LOOPS 0
[%GLOW]
EMITTER POINT
)";

TEST_F(ParticleEffectFileTest, DefinitionsAreReadWithTheirNamesResolved)
{
    CParticleManager* m = Load(EFFECT_FILE);
    EXPECT_STREQ(m->mAdditivePage, "sparks.tga");
    EXPECT_STREQ(m->mAlphaPage, "smoke.tga");
    EXPECT_EQ(m->mAdditive->mTiles, 8u);
    EXPECT_EQ(m->mAlpha->mTiles, 2u);
    EXPECT_EQ(m->mAlpha->mAlphaBlend, 1);
    EXPECT_EQ(m->mAdditive->mAlphaBlend, 0);

    ASSERT_EQ(m->mParticleDefCount, 2u);
    const TParticleDef& spark = m->mParticleDefs[0];
    EXPECT_STREQ(spark.name, "SPARK");
    EXPECT_EQ(spark.velBase[1], 2.5f);
    EXPECT_EQ(spark.velRand[2], 1.0f);
    EXPECT_EQ(spark.sizeBase, 3.0f);
    EXPECT_EQ(spark.rBase, 250);
    EXPECT_EQ(spark.gBase, 255) << "absent keys keep their defaults";
    EXPECT_EQ(spark.aBase, 200);
    EXPECT_EQ(spark.aRand, 55);
    EXPECT_EQ(spark.texBase, 2);
    EXPECT_EQ(spark.texWalk, 1);
    EXPECT_EQ(spark.aFadeBase, -8);
    EXPECT_EQ(spark.lifeBase, 20);
    EXPECT_EQ(spark.lifeRand, 10);
    EXPECT_FLOAT_EQ(spark.sizeDelta, 0.95f);
    EXPECT_FLOAT_EQ(spark.gravity, -0.05f);
    EXPECT_EQ(spark.emission, 0.5f);
    EXPECT_EQ(spark.emissionArea[0], 4.0f);
    const TParticleDef& smoke = m->mParticleDefs[1];
    EXPECT_STREQ(smoke.name, "smoke");
    EXPECT_EQ(smoke.type, 1);
    // smoke gives only Type, Emission and an unknown tag, so the values from here on are defaults.
    // Alpha starts at 0 although the colours start at 255, and the default velocity is not zero.
    EXPECT_EQ(smoke.velBase[0], 1.0f);
    EXPECT_EQ(smoke.sizeBase, 1.0f);
    EXPECT_EQ(smoke.aBase, 0);
    EXPECT_EQ(smoke.lifeBase, 30);
    EXPECT_EQ(smoke.sizeDelta, 1.0f);
    // Lookups ignore letter case, while the stored name keeps the spelling of the file. An absent
    // name gives a null pointer or -1, not 0, which is the index of a real definition.
    EXPECT_EQ(m->FindParticleDef("SMOKE"), &m->mParticleDefs[1]);
    EXPECT_EQ(m->FindParticleDefIndex("Spark"), 0);
    EXPECT_EQ(m->FindParticleDefIndex("dust"), -1);
    EXPECT_EQ(m->FindParticleDef("dust"), nullptr);

    // A repeated emitter name is accepted and takes a slot of its own, unlike a repeated particle
    // name, which stops the program.
    ASSERT_EQ(m->mEmitterDefCount, 3u);
    const TEmitterDef& trail = m->mEmitterDefs[0];
    EXPECT_STREQ(trail.name, "TRAIL");
    ASSERT_EQ(trail.particleCount, 2u);
    EXPECT_EQ(trail.particles[0], 0u);
    EXPECT_EQ(trail.particles[1], 1u);
    EXPECT_EQ(trail.start, 3u);
    EXPECT_EQ(trail.end, 7u);
    EXPECT_EQ(m->mEmitterDefs[1].start, 5u);
    EXPECT_EQ(m->mEmitterDefs[1].end, 5u) << "without END the segment is the START point";
    EXPECT_EQ(m->mEmitterDefs[2].start, 0u);

    ASSERT_EQ(m->mEffectCount, 2u);
    const TEffectDef& burst = m->mEffectDefs[0];
    EXPECT_STREQ(burst.name, "BURST");
    ASSERT_EQ(burst.emitterCount, 2u);
    // The chunks TRAIL, POINT and TRAIL fill slots 0, 1 and 2, so a search that stopped at the
    // first match would give 0 here.
    EXPECT_EQ(burst.emitters[0], 2u) << "of two emitters named TRAIL, the one defined last";
    EXPECT_EQ(burst.emitters[1], 1u);
    // Windows are stored by the emitter's place within the effect, not by its index in
    // mEmitterDefs: TRAIL is definition 2, but its windows are in row 0.
    ASSERT_EQ(burst.timingCounts[0], 2u);
    EXPECT_EQ(burst.timings[0][0].start, 0.0f);
    EXPECT_EQ(burst.timings[0][0].end, 0.5f);
    EXPECT_EQ(burst.timings[0][1].start, 1.0f);
    EXPECT_EQ(burst.timings[0][1].end, 1.2f);
    EXPECT_EQ(burst.timingCounts[1], 0u);
    EXPECT_EQ(burst.maxTime, 2.0f);
    EXPECT_FALSE(burst.loops);
    const TEffectDef& glow = m->mEffectDefs[1];
    EXPECT_TRUE(glow.loops);
    EXPECT_EQ(glow.maxTime, 0.0f) << "a looping effect without MAXTIME has a length of 0";

    // Tags no definition reads are reported; a window's end tag without its start is one.
    EXPECT_TRUE(mLog.Has("Unknown Tag in smoke:  BOGUS"));
    // TRAIL2> is missing, so the windows stop at two and the lone end tag stays unread. The log
    // names the chunk with its % sign, which the stored name lacks.
    EXPECT_TRUE(mLog.Has("Unknown Tag in %BURST:  TRAIL2<"));
    EXPECT_FALSE(mLog.Has("Unknown Tag in SPARK"));
}

TEST_F(ParticleEffectFileTest, AMissingFileGivesAManagerWithoutDefinitions)
{
    CParticleManager manager(4, "nowhere.fxf", "DATA", 16);
    EXPECT_EQ(manager.mParticleDefCount, 0u);
    EXPECT_EQ(manager.mEffectCount, 0u);
    EXPECT_STREQ(manager.mAdditivePage, "FXTexturePage.DDS");
    EXPECT_STREQ(manager.mAlphaPage, "AlphaTexturePage.DDS");
    EXPECT_EQ(manager.mAdditive->mTiles, 4u);
    EXPECT_EQ(manager.StartEffect(0, 0), -1);
}

TEST_F(ParticleEffectFileTest, TheFolderIsPutBeforeTheFileName)
{
    // The file is written in mixed case with a forward slash but asked for in capitals with a
    // backslash, so the lookup has to ignore both differences.
    Write("Data/Ui/Fx.fxf", "[A]\n[%E]\n");
    CParticleManager manager(4, "FX.FXF", "DATA\\UI", 16);
    EXPECT_EQ(manager.mEffectCount, 1u);
    EXPECT_EQ(manager.mParticleDefCount, 1u);
}

TEST_F(ParticleEffectFileTest, ErrorsInAFileStopTheProgramNamingWhatIsWrong)
{
    std::string timings = "[A]\n[$E]\nPARTICLE A\n[%X]\nEMITTER E\n";
    // Runs to 32 inclusive, which gives 33 windows, E0 to E32, one more than the limit.
    for (int t = 0; t <= 32; ++t)
    {
        timings += "E" + std::to_string(t) + "> 0\nE" + std::to_string(t) + "< 1\n";
    }
    // The order of chunks counts: an emitter can name only particles defined above it, which is
    // why LATER is not found. END -1 is read as an unsigned value and becomes 4294967295, so it is
    // refused for being too large.
    const struct
    {
        std::string mText;
        std::string mMessage;
    } cases[] = {
        {"TEX0 a.tga\n", "Failed to find any effects chunk in fx.fxf"},
        {"[$E]\nPARTICLE LATER\n[LATER]\n",
         "Failed to find the particle LATER defined in emitter E"},
        {"[A]\n[A]\n", "Particle def (A) already defined"},
        {"[a]\n[A]\n", "Particle def (A) already defined"},
        {"[%X]\nEMITTER NONE\n", "Failed to find emitter NONE in the effect X"},
        {"[A]\n[$E]\nPARTICLE A\n[%X]\nEMITTER E\nE0> 0.5\n", "Missing end timing for E0> in %X"},
        {timings, "Too many timings in %X (max is 32)"},
        {"TEX0 " + std::string(64, 'a') + "\n[A]\n",
         "Texture name for TEX0 is too long (" + std::string(64, 'a') + ") in fx.fxf"},
        {"TEX1 " + std::string(70, 'b') + "\n[A]\n",
         "Texture name for TEX1 is too long (" + std::string(70, 'b') + ") in fx.fxf"},
        {"TEX0\n[A]\n", "Empty string trying to find string value: TEX0"},
        {"TILES0\n[A]\n", "Empty string trying to find value: TILES0"},
        {"[A]\nLifeBase\n", "Empty string trying to find value: LifeBase"},
        {"[A]\nSizeBase\n", "Empty string trying to find float: SizeBase"},
        {"[$E]\nSTART\n", "Empty string trying to find unsigned value: START"},
        {"[$E]\nPARTICLE\n", "Empty string trying to find string value: PARTICLE"},
        // A page's tiles are found with shifts and masks: a count that is no power of two (or
        // none at all) is refused.
        {"TILES1 3\n[A]\n", "TILES1 in fx.fxf must be a power of two from 1 to 256 (it is 3)"},
        {"TILES0 0\n[A]\n", "TILES0 in fx.fxf must be a power of two from 1 to 256 (it is 0)"},
        // An emitter's segment ends at two of the 32 FX points.
        {"[$E]\nSTART 32\n", "START 32 of the emitter $E in fx.fxf is no FX point (they run from 0 "
                             "to 31)"},
        {"[$E]\nSTART 2\nEND -1\n", "END 4294967295 of the emitter $E in fx.fxf is no FX point"},
    };
    for (const auto& c : cases)
    {
        Write("fx.fxf", c.mText);
        // EXPECT_DEATH runs the constructor in a child process, so the failure does not end the
        // test program and the loop goes on. The expected text is matched as a pattern, hence
        // LiteralRegex for messages with brackets and dollar signs.
        EXPECT_DEATH(CParticleManager(4, "fx.fxf", nullptr, 16), test::LiteralRegex(c.mMessage))
            << c.mText;
    }
}

TEST_F(ParticleEffectFileTest, OverfullEmittersAndEffectsAreAssertions)
{
    std::string effects = "[A]\n[$E]\nPARTICLE A\n";
    for (int i = 0; i < 32; ++i)
    {
        effects += "[%X" + std::to_string(i) + "]\nEMITTER E\n";
    }
    // The exactly full table has to load first; otherwise a limit set one too low would go
    // unnoticed, as 33 effects would still be refused.
    Load(effects);
    EXPECT_EQ(mManager->mEffectCount, 32u) << "32 effects load";
    mManager.reset();
    effects += "[%ONE_TOO_MANY]\n";
    std::string nineEmitters = "[A]\n[$E]\nPARTICLE A\n[%X]\n";
    for (int i = 0; i < 9; ++i)
    {
        nineEmitters += "EMITTER E\n";
    }
    const struct
    {
        std::string mText;
        const char* mAssertion;
    } cases[] = {
        {effects, "mEffectCount<MAX_EFFECTS_COUNT && \"Too many effects\""},
        {"[A]\n[$E]\nPARTICLE A\nPARTICLE A\nPARTICLE A\nPARTICLE A\nPARTICLE A\n",
         "e->particleCount < MAX_PARTICLES_PER_EMITTER"},
        {nineEmitters, "e->emitterCount < MAX_EMITTERS_IN_EFFECT"},
    };
    for (const auto& c : cases)
    {
        Write("fx.fxf", c.mText);
        // The match is against the source text of the failed condition, so rewording an assertion
        // in the reader, or building without assertions, makes this test fail.
        EXPECT_DEATH(CParticleManager(4, "fx.fxf", nullptr, 16), test::LiteralRegex(c.mAssertion));
    }
}

TEST_F(ParticleEffectFileTest, DefinitionsPastATableAreLeftOutWithAWarning)
{
    std::string text;
    // Each Emission equals the number in the name, so a definition in the wrong slot shows by its
    // value. P128 and P129 are both too many; it takes two to show that the warning comes once.
    for (int i = 0; i < 130; ++i)
    {
        text += "[P" + std::to_string(i) + "]\nEmission " + std::to_string(i) + "\n";
    }
    for (int i = 0; i < 129; ++i)
    {
        // E128 refers to P128, which was itself left out. Reading that chunk would end in the
        // fatal missing-particle error, so a full table has to skip a chunk before its names are
        // resolved.
        text += "[$E" + std::to_string(i) + "]\nPARTICLE P" + std::to_string(i) + "\nSTART 1\n";
    }
    text += "[%LAST]\nEMITTER E127\n";
    CParticleManager* m = Load(text);
    EXPECT_EQ(m->mParticleDefCount, 128u);
    EXPECT_EQ(m->mParticleDefs[127].emission, 127.0f);
    EXPECT_EQ(m->mEmitterDefCount, 128u);
    EXPECT_STREQ(m->mEmitterDefs[127].name, "E127");
    EXPECT_EQ(m->mEffectCount, 1u) << "the file goes on after a full table";
    EXPECT_EQ(m->mEffectDefs[0].emitters[0], 127u);
    EXPECT_TRUE(mLog.Has(
        "fx.fxf holds more than 128 particle definitions: P128 and those after it are left out"));
    EXPECT_TRUE(mLog.Has(
        "fx.fxf holds more than 128 emitter definitions: $E128 and those after it are left out"));
    const std::string& log = test::LogCapture::Text();
    // The first and last occurrence coincide only if there is just one; the check above has
    // already ruled out that both searches find nothing.
    EXPECT_EQ(log.find("holds more than 128 particle"), log.rfind("holds more than 128 particle"))
        << "one warning per table";
    EXPECT_FALSE(mLog.Has("Unknown Tag in P129")) << "a left-out chunk is not reported again";
}

TEST_F(ParticleEffectFileTest, WindowTagsOfALongEmitterNameCannotBeInTheFile)
{
    // 29 characters: "NAME0>" fits a tag, "NAME10>" would not, so windows stop at 10.
    const std::string name(29, 'W');
    std::string text = "[A]\n[$" + name + "]\nPARTICLE A\n[%X]\nEMITTER " + name + "\n";
    for (int t = 0; t < 10; ++t)
    {
        text += name + std::to_string(t) + "> " + std::to_string(t) + "\n" + name +
                std::to_string(t) + "< " + std::to_string(t) + ".5\n";
    }
    CParticleManager* m = Load(text);
    // With a name of 29 characters, NAME9> has 31 and NAME10> would have 32. The reader must stop
    // counting there instead of building a tag longer than it can hold.
    EXPECT_EQ(m->mEffectDefs[0].timingCounts[0], 10u);
    EXPECT_EQ(m->mEffectDefs[0].timings[0][9].end, 9.5f);
}
} // namespace
