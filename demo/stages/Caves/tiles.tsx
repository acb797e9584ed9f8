<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.10" name="tiles" tilewidth="16" tileheight="16" tilecount="36" columns="16">
    <image source="tiles.png" width="256" height="48"/>
    <tile id="1">
        <properties>
            <property name="name" value="t1"/>
        </properties>
    </tile>
    <tile id="2">
        <properties>
            <property name="name" value="t2"/>
        </properties>
    </tile>
    <tile id="3">
        <properties>
            <property name="name" value="t3"/>
        </properties>
    </tile>
    <tile id="4">
        <properties>
            <property name="name" value="t4"/>
        </properties>
    </tile>
    <tile id="5">
        <properties>
            <property name="name" value="t5"/>
        </properties>
    </tile>
    <tile id="6">
        <properties>
            <property name="name" value="t6"/>
        </properties>
    </tile>
    <tile id="7">
        <properties>
            <property name="name" value="t7"/>
        </properties>
    </tile>
    <tile id="8">
        <properties>
            <property name="name" value="t8"/>
        </properties>
    </tile>
    <tile id="9">
        <properties>
            <property name="name" value="t9"/>
        </properties>
    </tile>
    <tile id="10">
        <properties>
            <property name="name" value="t10"/>
        </properties>
    </tile>
    <tile id="11">
        <properties>
            <property name="name" value="t11"/>
        </properties>
    </tile>
    <tile id="12">
        <properties>
            <property name="name" value="t12"/>
        </properties>
    </tile>
    <tile id="13">
        <properties>
            <property name="name" value="t13"/>
        </properties>
    </tile>
    <tile id="14">
        <properties>
            <property name="name" value="t14"/>
        </properties>
    </tile>
    <tile id="15">
        <properties>
            <property name="name" value="t15"/>
        </properties>
    </tile>
    <tile id="16">
        <properties>
            <property name="name" value="t16"/>
        </properties>
    </tile>
    <tile id="17">
        <properties>
            <property name="name" value="t17"/>
        </properties>
    </tile>
    <tile id="18">
        <properties>
            <property name="name" value="t18"/>
        </properties>
    </tile>
    <tile id="19">
        <properties>
            <property name="name" value="t19"/>
        </properties>
    </tile>
    <tile id="20">
        <properties>
            <property name="name" value="t20"/>
        </properties>
    </tile>
    <tile id="21">
        <properties>
            <property name="name" value="t21"/>
        </properties>
    </tile>
    <tile id="22">
        <properties>
            <property name="name" value="t22"/>
        </properties>
    </tile>
    <tile id="23">
        <properties>
            <property name="name" value="t23"/>
        </properties>
    </tile>
    <tile id="24">
        <properties>
            <property name="name" value="t24"/>
        </properties>
    </tile>
    <tile id="25">
        <properties>
            <property name="name" value="t25"/>
        </properties>
    </tile>
    <tile id="26">
        <properties>
            <property name="name" value="t26"/>
        </properties>
    </tile>
    <tile id="27">
        <properties>
            <property name="name" value="t27"/>
        </properties>
    </tile>
    <tile id="28">
        <properties>
            <property name="name" value="t28"/>
        </properties>
    </tile>
    <tile id="29">
        <properties>
            <property name="name" value="t29"/>
        </properties>
    </tile>
    <tile id="30">
        <properties>
            <property name="name" value="t30"/>
        </properties>
    </tile>
    <tile id="31">
        <properties>
            <property name="name" value="t31"/>
        </properties>
    </tile>
    <tile id="32">
        <properties>
            <property name="name" value="t32"/>
        </properties>
    </tile>
    <tile id="33">
        <properties>
            <property name="name" value="t33"/>
        </properties>
    </tile>
    <tile id="34">
        <properties>
            <property name="name" value="t34"/>
        </properties>
    </tile>
    <tile id="35">
        <properties>
            <property name="name" value="t35"/>
        </properties>
    </tile>
</tileset>
